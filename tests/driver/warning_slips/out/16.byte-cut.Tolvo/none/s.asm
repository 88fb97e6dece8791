ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 ldi 12Ch
 ldi #1AB
 ldi 0x1ABh ; c
 ldi #0x1AB
 ldi x+1AAh
 db x, 1
x equ 300
