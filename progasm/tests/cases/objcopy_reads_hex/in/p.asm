ld   dm 3Eh,1
jr   dm 18h,1,1
call dm 0CDh,2,1
     org 100h
top: ld 41h
     call sub
     jr top
     db "Tarvex board", 0
     ds 2
sub: dw top, sub
