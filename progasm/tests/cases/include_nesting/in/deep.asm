 include "n0.inc"
