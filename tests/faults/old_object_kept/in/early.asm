 org 100h
 db 1,2,3
 db nowhere
