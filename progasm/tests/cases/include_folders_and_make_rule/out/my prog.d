my\ prog.hex: my\ prog.asm
