" Run by check_highlights.sh inside vim or Neovim, headless, with
" g:table (the rows: FILE LINE COLUMN GROUP LINKED, the syntax group and
" the group it links to, COLUMN $ the last, GROUP !NAME any group but NAME
" and LINKED then not read; FILE filetype TYPE; FILE quickfix EXPECTED)
" and g:out set: writes to g:out one line for each row the editor does not
" show as the row says, "ok" when it shows them all.
set nocompatible
let s:failures = []
try
  filetype plugin on
  syntax on
  for s:row in readfile(g:table)
    if s:row =~# '^\s*\(#\|$\)'
      continue
    endif
    let [s:file; s:rest] = split(s:row)
    if s:rest[0] !=# 'quickfix' && expand('%') !=# s:file
      execute 'silent edit ' . fnameescape(s:file)
    endif
    if s:rest[0] ==# 'quickfix'
      " The compiler file reads FILE, a :make's output, into the entries of
      " the file named third, one a line: FILE:LINE:COLUMN:TYPE:TEXT.
      compiler tarvex
      execute 'cgetfile ' . fnameescape(s:file)
      let s:got = map(filter(getqflist(), 'v:val.valid'), {_, e -> printf('%s:%d:%d:%s:%s',
            \ bufname(e.bufnr), e.lnum, e.col, e.type, e.text)})
      let s:want = readfile(s:rest[1])
      if s:got !=# s:want
        call add(s:failures, s:file . ': quickfix entries ' . string(s:got) . ', not ' . string(s:want))
      endif
      continue
    endif
    if s:rest[0] ==# 'filetype'
      if &filetype !=# s:rest[1]
        call add(s:failures, s:file . ': filetype "' . &filetype . '", not ' . s:rest[1])
      endif
      continue
    endif
    let [s:line, s:col, s:group, s:linked] = s:rest
    let s:lnum = str2nr(s:line)
    let s:id = synID(s:lnum, s:col ==# '$' ? col([s:lnum, '$']) - 1 : str2nr(s:col), 1)
    let s:name = synIDattr(s:id, 'name')
    let s:name = s:name ==# '' ? '-' : s:name
    " The group it is linked to: the highlight command's "links to".
    let s:to = s:name ==# '-' ? '-' : matchstr(execute('highlight ' . s:name), 'links to \zs\S\+')
    let s:to = s:to ==# '' ? '-' : s:to
    if s:group[0] ==# '!' ? s:name ==# s:group[1:] : s:name !=# s:group || s:to !=# s:linked
      call add(s:failures, printf('%s:%s:%s: %s %s, not %s %s', s:file, s:line, s:col,
            \ s:name, s:to, s:group, s:linked))
    endif
  endfor
catch
  call add(s:failures, 'error: ' . v:exception . ' at ' . v:throwpoint)
endtry
call writefile(empty(s:failures) ? ['ok'] : s:failures, g:out)
qall!
