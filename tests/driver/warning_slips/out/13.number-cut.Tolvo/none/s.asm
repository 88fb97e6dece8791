ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 dw 70000
 org 1000Ah
 dw #1FFFF, 0x1A000h, 00065535
