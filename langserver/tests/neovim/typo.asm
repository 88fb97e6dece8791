 include "defs.inc"
 org 100h
; été 𝄞, the typo behind a label of UTF-8 letters
été: ldd 5
 jp été
