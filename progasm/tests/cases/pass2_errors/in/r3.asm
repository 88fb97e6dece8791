ld dm 3Eh,1
 ld
