     org 0FFFFh
     db 1,2
