ld   dm 3Eh,1
lp:  ld 2
     db "ok", 0
