" The Tarvex assemblers' sources. *.mic is Brevik's. An .asm or .inc file is
" Tolvo's only when its text says so (tarvex#IsTolvo), so the assembler
" files of other tool chains keep their own type; a modeline
" ("; vim: ft=tolvo") settles any other case.
autocmd BufNewFile,BufRead *.mic setfiletype brevik
autocmd BufRead *.asm,*.inc if tarvex#IsTolvo(expand('<afile>:p')) | set filetype=tolvo | endif
