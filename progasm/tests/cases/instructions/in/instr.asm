; instruction set of the test board
nop  dm 0
ld   dm 3Eh,1
jp   dm 0C3h,2
jr   dm 18h,1,1
call dm 0CDh,2,1
     org 100h
     jr 0100h
     org 100h
     jr 0181h
     org 100h
     jr 0082h
     org 200h
     call 0205h
     org 200h
     call 01FEh
     org 300h
     nop 5
     ld 5
     ld 300
     jp 1234h
     jr ahead
     db jp
     jp ahead
ahead:
abcdefghijklmnopqrs: jp 0
