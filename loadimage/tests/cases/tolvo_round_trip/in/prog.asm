        org 100h
        db 1, 2, 3
        ds 2
        dw 1234h
