 include "defs.inc"
 org 100h
; été 𝄞, the typo behind a label of UTF-8 letters
été: ldd 5
 jp été
five equ 5
 jr été
; a dm line below the cursor: no completion offers it there
jz   dm 0CAh,2
 jz five
