ld  dm 3Eh,1
nop dm 0
 ld 3
 ld 300
 nop 5
