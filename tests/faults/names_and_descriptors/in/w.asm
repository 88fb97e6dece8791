 org 100h
 include "w.inc"
 db 1,2,3
