ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 ldi 5 6
 ldi 5 junk
 jmp 0, 1
