ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 db -1
 dw -0FFh
