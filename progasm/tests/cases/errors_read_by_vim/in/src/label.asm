	include "tarvex.inc"
main	ldi 5
 countr	deca
