 include "random.bin"
