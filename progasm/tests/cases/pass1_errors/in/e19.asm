+ db 1
