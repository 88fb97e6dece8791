ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 db "abcd"
 org 2
 dw 1, 2, 3
 ds 0FFF8h
 db 0, 0
 org 0
 ds 10
 nop
