" Vim syntax file for Brevik, the Tarvex microcode assembler.
" A token ends at a tab, a space, Ctrl-Z or one of # + - ; = (a line feed
" too); "," and ":" are word characters. A token in the first column is a
" label, every other one a statement word, a field, a control, a name or a
" number.

if exists('b:current_syntax')
  finish
endif
let s:cpo = &cpo
set cpo&vim

syn case match
" Word characters: every byte but the delimiters, so keywords end where
" Brevik's tokens end.
syn iskeyword 1-255,^9,^10,^26,^32,^35,^43,^45,^59,^61

syn match brevikName /\%>1c[^ \t#+\-;=\x1a]\+/ contains=brevikStatement,brevikField,brevikControl
syn keyword brevikStatement contained set code if else equ
" The address fields, then the word fields that take a value.
syn keyword brevikField contained inst adr flg reg fun nadr
" The eight single-bit controls, active low: naming one drives it to 0.
syn keyword brevikControl contained rm wm rr wr ra wi wl wh
syn match brevikOperator /\%>1c[+\-=]/

" Numbers: leading decimal digits, or # and leading hexadecimal digits
" (blanks between); what follows the digits in the token is ignored.
syn match brevikNumber /\%>1c\d[^ \t#+\-;=\x1a]*/
syn match brevikNumber /\%>1c#[ \t]*\x[^ \t#+\-;=\x1a]*/

syn match brevikLabel /^\%([#+\-=]\|[^ \t#+\-;=\x1a]\+\)/

syn match brevikComment /[;\x1a].*/ contains=brevikTodo
syn keyword brevikTodo contained TODO FIXME XXX

hi def link brevikStatement Statement
hi def link brevikField Identifier
hi def link brevikControl Special
hi def link brevikOperator Operator
hi def link brevikNumber Number
hi def link brevikLabel Label
hi def link brevikComment Comment
hi def link brevikTodo Todo

let b:current_syntax = 'brevik'
let &cpo = s:cpo
unlet s:cpo
