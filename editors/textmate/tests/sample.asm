; SYNTAX TEST "source.tolvo" "Tolvo's tokens, labels, directives, numbers and strings"
start:  org 100h          ; the entry
; <- entity.name.label.tolvo
;    ^ - entity.name.label.tolvo
;       ^^^ keyword.control.directive.tolvo
;           ^^^^ constant.numeric.tolvo
;                         ^^^^^^^^^^^ comment.line.semicolon.tolvo
nop     dm 0
; <--- entity.name.function.instruction.tolvo
;       ^^ keyword.control.directive.tolvo
;          ^ constant.numeric.tolvo
x       equ #0x0A + 0Ah - 10
;           ^^^^^ constant.numeric.hex.tolvo
;                 ^ keyword.operator.tolvo
;                   ^^^ constant.numeric.tolvo
;                       ^ keyword.operator.tolvo
;                         ^^ constant.numeric.tolvo
        include "sub;a.inc"
;       ^^^^^^^ keyword.control.import.tolvo
;               ^^^^^^^^^^^ string.quoted.double.include.tolvo
msg     db "a;b" 12x
;          ^^ string.quoted.double.tolvo
;            ^^^^^^^ comment.line.semicolon.tolvo
        jr start
;       ^^^^^^^^ - keyword.control.directive.tolvo entity.name.label.tolvo constant.numeric.tolvo
org     db 0x0Ah,FFh,0A,#:7f
; <--- entity.name.label.tolvo
;          ^^^^^ constant.numeric.tolvo
;                ^^^ - constant.numeric.tolvo
;                    ^^ invalid.illegal.number.tolvo
;                       ^^^^ constant.numeric.hex.tolvo
	 dw	-1,x:y
; ^^ keyword.control.directive.tolvo
;    ^ keyword.operator.tolvo
;     ^ constant.numeric.tolvo
;       ^^^ - constant.numeric.tolvo keyword.control.directive.tolvo
+ ds 1
; <- entity.name.label.tolvo
; ^^ keyword.control.directive.tolvo
