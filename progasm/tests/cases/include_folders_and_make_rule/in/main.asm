 include "local.inc"
 include "a.inc"
 include "b.inc"
 include "a.inc"
 db 4
