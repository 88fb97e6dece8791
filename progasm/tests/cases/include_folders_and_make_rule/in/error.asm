 db 5
 include "bad.inc"
