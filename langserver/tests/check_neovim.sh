#!/bin/bash
# tarvex-ls as Debian's Neovim drives it, headless, with its built-in client
# and without the user's setup (neovim/client.lua), in one run: a program
# with a typo behind a label of UTF-8 letters, its dm table found through
# includeFolders, gets the diagnostic at the typo's bytes; after the fix in
# the buffer, none; then the cursor's requests: completion of the include's
# mnemonics, go to the definitions of a label and of mnemonics (the cursor
# moves there, into the include for one), the program's symbols; and in the
# board's worked example (microasm's case worked_example), the words of each
# statement on hover, both flags' of the first. Prints what differs from
# neovim/expected. Status 77 (a skip) where Neovim is not installed or has
# no vim.lsp.start_client.
# Usage: langserver/tests/check_neovim.sh TARVEX_LS
set -uo pipefail
server=${1:?usage: check_neovim.sh TARVEX_LS}
[[ $server == */* ]] && server=$(realpath -- "$server")  # Neovim starts it from the work folder
command -v nvim > /dev/null || { echo "SKIP: nvim is not installed"; exit 77; }
here=$(cd "$(dirname "$0")/neovim" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp -R "$here"/typo.asm "$here"/inc "$here"/../../../microasm/tests/cases/worked_example/in/w.mic "$work"/ || exit 1
mkdir "$work/home"
(cd "$work" && HOME=$work/home XDG_STATE_HOME=$work/home XDG_CACHE_HOME=$work/home TARVEX_LS=$server \
  OUT=$work/out timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $here/client.lua" < /dev/null \
  > "$work/screen" 2>&1)
[ -f "$work/out" ] || { echo "FAIL: Neovim wrote nothing; it showed:"; cat "$work/screen"; exit 1; }
if grep -q '^SKIP: ' "$work/out"; then
  cat "$work/out"
  exit 77
fi
if ! diff -u "$here/expected" "$work/out"; then
  echo "FAIL: Neovim's client saw otherwise (above: - expected, + seen)"
  exit 1
fi
echo "ok: Neovim's client saw the diagnostic of the typo, none after the fix, and the answers to its cursor's requests"
