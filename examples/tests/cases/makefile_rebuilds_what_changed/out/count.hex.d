count.hex: src/count.asm src/tarvex.inc
src/tarvex.inc:
