	include "tarvex.inc"
	org 8000h
main	ldi 5
loop	decaa
	jp loop
