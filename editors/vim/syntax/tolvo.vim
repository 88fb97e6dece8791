" Vim syntax file for Tolvo, the Tarvex program assembler.
" A token ends at a tab, a space, Ctrl-Z or one of # + , - : ; (a line feed
" too); tab, space, "," and ":" are blanks. A token in the first column is
" a label, every other one a name, a number or a string. Tolvo has no
" instruction of its own: `tarvex-ls --syntax vim DEFINITIONS` writes the
" lines that add a table's mnemonics (as tolvoInstruction, contained in
" tolvoName) for after/syntax/tolvo.vim.

if exists('b:current_syntax')
  finish
endif
let s:cpo = &cpo
set cpo&vim

syn case match
" Word characters: every byte but the delimiters, so keywords end where
" Tolvo's tokens end (bytes 0x80-0xFF are word characters).
syn iskeyword 1-255,^9,^10,^26,^32,^35,^43,^44,^45,^58,^59

" Any token after the first column; the keywords are found inside it, so
" only a whole token is one.
syn match tolvoName /\%>1c[^ \t#+,\-:;\x1a"][^ \t#+,\-:;\x1a]*/
      \ contains=tolvoDirective,tolvoInclude,tolvoInstruction
syn keyword tolvoDirective contained org ofs equ db dw ds dm
syn keyword tolvoInclude contained include
syn match tolvoOperator /\%>1c[+\-]/

" Numbers: decimal digits; hexadecimal digits ending in h or H, the first
" a decimal digit, or 0x and hexadecimal digits and the h; # and
" hexadecimal digits (0x allowed, blanks between). A token that begins with
" a digit and is none of these is Tolvo's Syntax Error.
syn match tolvoBadNumber /\%>1c\d[^ \t#+,\-:;\x1a]*/
syn match tolvoNumber /\%>1c\%(\d\+\|\%(0[xX]\x\+\|\d\x*\)[hH]\)\ze\%([ \t#+,\-:;\x1a]\|$\)/
syn match tolvoNumber /\%>1c#[ \t,:]*\%(0[xX]\)\=\x\+\ze\%([ \t#+,\-:;\x1a]\|$\)/

" A db string: no escapes; a ";" ends it and the statement, as does the
" line end when the closing quote is missing.
syn match tolvoString /"[^";\x1a]*"\=/
" The file name of an include: up to the next quote, a ";" included.
syn match tolvoIncludeName /\%(\%(^\|[ \t#+,\-:;]\)include[ \t,:]\+\)\@<="[^"]*"\=/

" A label: the first token of a line that starts with neither a blank nor a
" statement end. The label of a dm line is the mnemonic it defines.
syn match tolvoLabel /^\%([#+\-]\|[^ \t#+,\-:;\x1a]\+\)/
syn match tolvoDefinition /^[^ \t#+,\-:;\x1a]\+\ze[ \t,:]\+dm\%([ \t#+,\-:;\x1a]\|$\)/

syn match tolvoComment /[;\x1a].*/ contains=tolvoTodo
syn keyword tolvoTodo contained TODO FIXME XXX

hi def link tolvoDirective Statement
hi def link tolvoInclude Include
hi def link tolvoIncludeName String
hi def link tolvoInstruction Keyword
hi def link tolvoOperator Operator
hi def link tolvoNumber Number
hi def link tolvoBadNumber Error
hi def link tolvoString String
hi def link tolvoLabel Label
hi def link tolvoDefinition Function
hi def link tolvoComment Comment
hi def link tolvoTodo Todo

let b:current_syntax = 'tolvo'
let &cpo = s:cpo
unlet s:cpo
