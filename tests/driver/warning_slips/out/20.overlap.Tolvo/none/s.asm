ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 org 4000h
 ldi 1
 org 4001h
 ldi 2
