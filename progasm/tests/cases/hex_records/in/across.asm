     db 1
x    equ 5
nop  dm 0
y:
     db 2
