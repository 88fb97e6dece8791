ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 nop 5
