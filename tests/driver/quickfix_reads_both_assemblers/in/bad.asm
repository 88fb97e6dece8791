nop     dm 00h
nop     dm 01h
