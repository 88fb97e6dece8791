ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 db 300, 255, 0-1, 0-128, 0-129
