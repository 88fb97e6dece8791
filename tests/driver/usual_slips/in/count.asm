; count.asm: example program for the Tarvex board. It counts the
; accumulator down from 5, keeps each value at "last", and when the count
; has reached 0 stops in a loop of its own. Its instructions are those of
; the example microprogram (micro.mic), defined in tarvex.inc.
;
;   Tolvo -L count.asm          A.HEX and the listing A.LST
;   hex2load A.HEX count.bin    the load image
;   Fetlar count.bin            to the board through the printer port

        include "tarvex.inc"

load    equ 8000h               ; where the board puts the program

        org load
        jp main                 ; the data comes first: step over it
title   db "Count", 0           ; the program's name, ended by 0
vector  dw main, done           ; entry point and stopping place
last    ds 1                    ; the latest count: a gap in the image
main    ldi 5
loop    sta last                ; keep the count
        deca                    ; count down; the flag is set at 0
        jz done
        jr again                ; a relative jump over the spare bytes
spare   db 0, 0                 ; room for a patch
again   jp loop
done    jp done                 ; the count is 0: stay here
