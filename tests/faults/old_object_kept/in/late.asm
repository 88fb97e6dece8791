 org 100h
 db "0123456789ABCDEF"
 db 1
 db nowhere
