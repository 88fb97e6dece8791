 db 0A
