ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 org 1FFh
 dw 1
 org 200h
 db 5
 org 5FFh
 db 1
 org 5FEh
 dw 1
