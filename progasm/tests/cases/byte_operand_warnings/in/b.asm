; A byte operand whose 16-bit value is neither 0000-00FF nor FF80-FFFF warns
; where the operand begins, in pass 2 (fwd is 0 in pass 1), also in an
; included file; relative and word operands do not.
ld   dm 3Eh,1
jr   dm 18h,1,1
jp   dm 0C3h,2
big  equ 1234h
 ld 0FFh
 ld 100h
 ld 0FF7Fh
 ld 0FF80h
 ld #FFFF
 ld 300
 ld, big+1
 ld fwd
back: jr back
 jp big
fwd  equ 2BCh
 include "more.inc"
