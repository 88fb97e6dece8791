	include "tarvex.inc"
	jp
