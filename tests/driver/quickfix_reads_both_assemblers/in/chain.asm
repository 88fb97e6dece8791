nop     dm 00h
        include "sub/a.inc"
