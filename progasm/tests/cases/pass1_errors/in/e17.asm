abcdefghijklmnopqrst db 1
