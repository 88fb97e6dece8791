start:  org 100h          ; the entry
nop     dm 0
jr      dm 18h,1,1
x       equ #0x0A + 0Ah - 10
        include "sub;a.inc"
msg     db "a;b" 12x
        jr start
org     db 0x0Ah,FFh,0A,#:7f
	 dw	-1,x:y
+ ds 1
