 include "n1.inc"
 db 0FFh
