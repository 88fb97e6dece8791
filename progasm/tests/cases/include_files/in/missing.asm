 include "nope.inc"
