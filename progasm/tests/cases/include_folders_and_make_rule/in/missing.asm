 include "none.inc"
