" What the file-type detection of the Tarvex assemblers reads.

" A line that defines an instruction: a label, then dm and a number or a
" name (the opcode).
let s:dmLine = '^[^ \t#+,\-:;\x1a]\+[ \t,:]\+dm[ \t,:]\+[^ \t,:;]'
let s:includeLine = '^[^;]*[ \t,:]include[ \t,:]\+"\([^"]*\)'
let s:linesRead = 200

" Whether the lines hold a dm line.
function! s:HasDm(lines) abort
  return match(a:lines, s:dmLine) >= 0
endfunction

" Whether path is a Tolvo source: one of its first lines is a dm line, or
" it includes, from its own folder or by the name as written, a file whose
" first lines hold one (an instruction table such as tarvex.inc).
function! tarvex#IsTolvo(path) abort
  let lines = getline(1, s:linesRead)
  if s:HasDm(lines)
    return 1
  endif
  let folder = fnamemodify(a:path, ':h')
  for line in lines
    let name = get(matchlist(line, s:includeLine), 1, '')
    if name ==# ''
      continue
    endif
    for candidate in [name, folder . '/' . name]
      if filereadable(candidate) && s:HasDm(readfile(candidate, '', s:linesRead))
        return 1
      endif
    endfor
  endfor
  return 0
endfunction
