; labels, an equ, an instruction and an included file
        include "defs.inc"
        org 8000h
start:  jp main
main    ld 5
        jp start
zeta    equ 1234h
alpha   equ 8003h
        ds 10
tail    db 1
