        include "tables.inc"
        ldi 5
