 db 1
 include "a;b.inc
 db 3
