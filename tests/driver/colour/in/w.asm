ldi dm 10h,1
 ldi 300
 include "bad.inc"
