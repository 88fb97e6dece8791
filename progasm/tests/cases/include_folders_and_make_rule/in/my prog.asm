 db 6
