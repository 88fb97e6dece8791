	include "tarvex.inc"
	include "sub/a.inc"
