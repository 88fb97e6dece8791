ldi dm 10h,1
nop dm 0
jmp dm 20h,2
 ofs 1
 org 0FFFFh
 db 1, 2
 ofs 0
 org 0FFFFh
 jmp 0
