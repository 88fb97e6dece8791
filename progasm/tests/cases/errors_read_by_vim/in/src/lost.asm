	include "tarvex.inc"
	include "missing.inc"
