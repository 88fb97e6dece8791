     db "AB",0
     db "A"1
     db ""
     db "a;b"
     db "open
     db 300
     dw 1234h
     dw -1
     db -1
     db 1 2,3:4
     db 10,#0A,#a,# 0a,0Ah,0ah,0x0Ah,#0x0A
     dw #12345, 70000
     dw 1+2-3, 5-7
     db fwd
     db x
x    equ y
y    equ 5
     db x
     org 1A5h junk
fwd: dw fwd
