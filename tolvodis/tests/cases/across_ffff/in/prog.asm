        include "defs.inc"
        org 0FFFAh
top     ld 1
        jr next
        jp top
next    jr top
        db 1, 2, 3
