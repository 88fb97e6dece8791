     db 1
     ds 0
     db 2
