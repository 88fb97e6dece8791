 include "empty"
 db 1
