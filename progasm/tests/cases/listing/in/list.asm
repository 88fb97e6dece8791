; listing test
ld   dm 3Eh,1
jp   dm 0C3h,2
     ofs 8000h
     org 0
     db 1
     ofs 0
     org 200h
tbl: ds 10
     ld tbl
     org 100h
     db 1,2,3,4,5,6
     include "sub.inc"
     jp tbl
