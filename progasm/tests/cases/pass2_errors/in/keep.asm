     db "0123456789ABCDEFG"
     db 1
     db missing
