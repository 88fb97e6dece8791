A.HEX: w.asm
