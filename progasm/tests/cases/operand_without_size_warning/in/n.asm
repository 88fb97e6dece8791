; An operand given to an instruction of size 0 warns where it begins: the
; rest of the statement is not assembled. A comment is no operand.
nop  dm 0
 nop 5
 nop ; nothing follows
 nop
 nop, 1, 2
x: nop x
