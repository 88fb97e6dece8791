" Vim compiler file for the Tarvex assemblers, Tolvo and Brevik: their
" gcc-form lines on standard error (FILE:LINE:COLUMN: error|warning|note:
" TEXT, and "In file included from FILE:LINE:" before them); the
" documented report on standard output, its echoed line and caret, is
" passed over. :make runs Tolvo on the current file, or Brevik for a
" Brevik buffer.

if exists('current_compiler')
  finish
endif
let current_compiler = 'tarvex'
if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif
let s:cpo = &cpo
set cpo&vim

if &filetype ==# 'brevik'
  CompilerSet makeprg=Brevik\ %:S
else
  CompilerSet makeprg=Tolvo\ %:S
endif
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%IIn\ file\ included\ from\ %f:%l:,
      \%-G%.%#

let &cpo = s:cpo
unlet s:cpo
