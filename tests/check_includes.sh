#!/bin/bash
# The one rule of what may include what, checked over the include lines of
# every C++ file. The folders are layers: common, formats, asmcore, the
# program folders, and the tools (tests, fuzz, bench). A file includes from
# its own folder and from the layers below it, never from another program's
# folder; a program's tests may also use tests/. The tools include anything.
# Prints every include that breaks the rule; status 1 when there is one.
# Usage: tests/check_includes.sh <top of the tree>
set -u
root=${1:?usage: check_includes.sh <top of the tree>}
cd "$root" || exit 2

programs="microasm progasm romimage funcrom downloader fractal loadimage romcheck"
layer() {
  case $1 in
    common) echo 0 ;;
    formats) echo 1 ;;
    asmcore) echo 2 ;;
    tests | fuzz | bench) echo 4 ;;
    *) for p in $programs; do [ "$1" = "$p" ] && { echo 3; return; }; done; echo -1 ;;
  esac
}

broken=0
for folder in common formats asmcore $programs; do
  [ -d "$folder" ] || continue
  own=$(layer "$folder")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    case $target in */*) ;; *) continue ;; esac  # a file beside the includer
    top=${target%%/*}
    [ "$top" = "$folder" ] && continue
    [ "$top" = tests ] && [[ $file == "$folder"/tests/* ]] && continue
    below=$(layer "$top")
    [ "$below" -ge 0 ] && [ "$below" -lt "$own" ] && [ "$below" -lt 3 ] && continue
    echo "$file:$line: includes \"$target\", outside what $folder/ may use"
    broken=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.h.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder")
done
[ "$broken" -eq 0 ] && echo "every include keeps to the layers"
exit "$broken"
