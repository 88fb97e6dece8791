; the note has the lines of the including files when it is in the same
; reading of the file as the warning, and names the file alone otherwise
ld dm 3Eh,1
 org 0FFFEh
 db 1, 2
 include "low.inc"
 include "low.inc"
 org 0FFFFh
 ld 3
