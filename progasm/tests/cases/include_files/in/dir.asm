 db 1
 include "d"
