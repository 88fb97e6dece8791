#!/bin/bash
# The vim syntax files as an editor shows them: vim or Neovim, headless and
# without the user's setup, with editors/vim/ on its runtimepath, opens each
# sample of highlights.txt and reports the file type and the highlight group
# at each place the table names (highlights.vim); prints every place that
# differs. Status 77 (a skip) where the editor is not installed.
# With AFTER set, that folder is on the runtimepath behind editors/vim/ (an
# after/ folder of generated syntax additions).
# Usage: editors/tests/check_highlights.sh vim|nvim [TABLE]
set -uo pipefail
editor=${1:?usage: check_highlights.sh vim|nvim [TABLE]}
here=$(cd "$(dirname "$0")" && pwd)
table=$(cd "$(dirname "${2:-$here/highlights.txt}")" && pwd)/$(basename "${2:-highlights.txt}")
command -v "$editor" > /dev/null || { echo "SKIP: $editor is not installed"; exit 77; }
# A home of its own, where the editor keeps its log and reads no setup.
home=$(mktemp -d) || exit 1
out=$home/out
trap 'rm -rf "$home"' EXIT
cd "$(dirname "$table")" || exit 1
runtime="set encoding=utf-8 | set runtimepath^=$here/../vim${AFTER:+ | set runtimepath+=$AFTER} | let g:table = '$table' | let g:out = '$out'"
case $editor in
  nvim) HOME=$home timeout 60 nvim --headless -u NONE -i NONE --cmd "$runtime" -S "$here/highlights.vim" < /dev/null ;;
  *) HOME=$home timeout 60 "$editor" -Nu NONE -i NONE -es --cmd "$runtime" -S "$here/highlights.vim" < /dev/null ;;
esac
if [ "$(cat "$out")" != ok ]; then
  echo "FAIL: $editor shows otherwise:"
  cat "$out"
  exit 1
fi
echo "ok: $editor shows $(grep -cv '^\s*\(#\|$\)' "$table") rows of $(basename "$table") as written"
