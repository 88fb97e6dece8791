	include "tarvex.inc"
	ldi FFh
