 include "self.asm"
