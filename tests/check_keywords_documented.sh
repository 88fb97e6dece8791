#!/bin/bash
# Tolvo's manual page names every keyword of Tolvo: each keyword the build's
# tolvo_keywords prints from their table, and each keyword given after it,
# stands as a word of its own in the page as man renders it (man/Tolvo.1).
# Prints a line for each keyword the page does not name; status 1 when there
# is one.
# Usage: tests/check_keywords_documented.sh <top of the tree> <tolvo_keywords> [<keyword>...]
set -uo pipefail
root=${1:?usage: check_keywords_documented.sh <top of the tree> <tolvo_keywords> [<keyword>...]}
lister=${2:?usage: check_keywords_documented.sh <top of the tree> <tolvo_keywords> [<keyword>...]}
shift 2
page=man/Tolvo.1
cd "$root" || exit 2
list=$("$lister") && [ -n "$list" ] || { echo "FAIL: $lister printed no keyword"; exit 1; }
mapfile -t keywords <<< "$list"
keywords+=("$@")
command -v man > /dev/null || { echo "skipped: man is not installed"; exit 77; }
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || { echo "FAIL: man cannot render $page"; exit 1; }

fail=0
for keyword in "${keywords[@]}"; do
  grep -qwF -- "$keyword" <<< "$text" || { echo "FAIL: $page does not name Tolvo's keyword $keyword"; fail=1; }
done
[ "$fail" -eq 0 ] && echo "${#keywords[@]} keywords of Tolvo, each named by $page"
exit $fail
