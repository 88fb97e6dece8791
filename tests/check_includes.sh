#!/bin/bash
# The one rule of what may include what, held over every include line of
# every C++ file of the tree. The folders are layers: common, formats,
# asmcore, the program folders, and the tools (tests, fuzz, bench, examples,
# scripts). A file includes from its own folder and from the layers below it,
# never from another program's folder but those its tarvex_program line
# names after USES; the tests of a folder
# (<folder>/tests/) may also use tests/; the tools include what they test,
# from any folder of the tree.
# The folders that hold sources are found here, not listed: each must be a
# layer, a tool or a program folder of cmake/programs.cmake (the first
# word of its tarvex_program lines); any other fails the check, and its includes
# are held to the rule of a program folder. A folder that holds
# CMakeCache.txt is a build folder, not part of the tree.
# An include names a file beside the includer or, failing that, one below
# the top of the tree (the include root); <...> names one of the tree when
# its first folder is a folder of the tree.
# Prints every folder and include that breaks the rule; status 1 when there
# is one.
# Usage: tests/check_includes.sh <top of the tree>
set -u
root=${1:?usage: check_includes.sh <top of the tree>}
cd "$root" || exit 2
list=cmake/programs.cmake
[ -f "$list" ] || { echo "no $list in $root"; exit 2; }

programs=$(sed -nE 's/^[[:space:]]*tarvex_program\([[:space:]]*([^[:space:])]+).*/\1/p' "$list" | sort -u)
# uses <folder>: the program folders its tarvex_program lines name after USES.
uses() {
  awk -v folder="$1" '
    /^[[:space:]]*tarvex_program\(/ { line = ""; open = 1 }
    open { line = line " " $0 }
    open && /\)/ {
      open = 0
      gsub(/[()]/, " ", line)
      n = split(line, word, /[[:space:]]+/)
      mine = 0; after = 0
      for (i = 1; i <= n; i++) {
        if (word[i] == "tarvex_program") { mine = word[i + 1] == folder; continue }
        if (word[i] ~ /^[A-Z_]+$/) { after = word[i] == "USES"; continue }
        if (mine && after) print word[i]
      }
    }' "$list"
}
# layer <folder>: 0 common, 1 formats, 2 asmcore, 3 a program folder, 4 a
# tool, -1 a folder the rule does not know.
layer() {
  case $1 in
    common) echo 0 ;;
    formats) echo 1 ;;
    asmcore) echo 2 ;;
    tests | fuzz | bench | examples | scripts) echo 4 ;;
    *) for p in $programs; do [ "$1" = "$p" ] && { echo 3; return; }; done; echo -1 ;;
  esac
}

# The folders of the tree: every top-level one (a link too) but .git and
# build folders.
folders=()
for dir in * .[!.]*; do
  [ -d "$dir" ] && [ "$dir" != .git ] && [ ! -e "$dir/CMakeCache.txt" ] && folders+=("$dir")
done
is_folder() {
  local f
  for f in "${folders[@]}"; do [ "$f" = "$1" ] && return 0; done
  return 1
}
# sources <folder>: its C++ files, one a line.
sources() {
  find -H "$1" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.c' -o -name '*.h' \
                   -o -name '*.hpp' -o -name '*.hh' -o -name '*.h.in' \) | LC_ALL=C sort
}
is_source() { [[ $1 =~ \.(cpp|cc|cxx|c|h|hpp|hh|h\.in)$ ]]; }

# normal <path>: the path with its "." and ".." steps taken; a path that
# leaves the tree keeps its leading "..".
normal() {
  local IFS=/ part out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) if [ ${#out[@]} -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  echo "${out[*]}"
}

broken=0
for file in *; do
  [ -f "$file" ] && is_source "$file" && { echo "$file: a source outside every folder"; broken=1; }
done
directive='^[[:space:]]*#[[:space:]]*include[[:space:]]*(.*)$'
for folder in "${folders[@]}"; do
  mapfile -t files < <(sources "$folder")
  [ ${#files[@]} -gt 0 ] || continue
  own=$(layer "$folder")
  used=" $(uses "$folder" | tr '\n' ' ')"
  if [ "$own" -lt 0 ]; then
    echo "$folder/: sources in a folder that is neither a layer, a tool nor a program folder of $list"
    broken=1
    own=3
  fi
  while IFS=: read -r file line text; do
    [[ $text =~ $directive ]] || continue
    operand=${BASH_REMATCH[1]}
    if [[ $operand =~ ^\"([^\"]*)\" ]]; then
      shown=${BASH_REMATCH[0]}
      target=${BASH_REMATCH[1]}
      if [ -e "$(dirname "$file")/$target" ]; then
        path=$(normal "$(dirname "$file")/$target")
      else
        path=$(normal "$target")
      fi
    elif [[ $operand =~ ^\<([^\>]*)\> ]]; then
      shown=${BASH_REMATCH[0]}
      path=$(normal "${BASH_REMATCH[1]}")
      [[ $path == */* ]] && is_folder "${path%%/*}" || continue  # a header of the system
    else
      echo "$file:$line: includes $operand, a name the check cannot follow"
      broken=1
      continue
    fi
    top=${path%%/*}
    if [[ $path == */* ]] && [ "$top" != .. ]; then
      [ "$top" = "$folder" ] && continue
      [ "$top" = tests ] && [[ $file == "$folder"/tests/* ]] && continue
      [ "$own" -eq 4 ] && is_folder "$top" && continue
      [ "$own" -eq 3 ] && [ "$(layer "$top")" -eq 3 ] && [[ $used == *" $top "* ]] && continue
      below=$(layer "$top")
      [ "$below" -ge 0 ] && [ "$below" -lt "$own" ] && [ "$below" -lt 3 ] && continue
    fi
    echo "$file:$line: includes $shown, outside what $folder/ may use"
    broken=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "${files[@]}" /dev/null)
done
[ "$broken" -eq 0 ] && echo "every include keeps to the layers"
exit "$broken"
