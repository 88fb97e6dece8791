 db 1 ; fine
	db	12ab
