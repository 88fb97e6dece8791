     db "Hello"
