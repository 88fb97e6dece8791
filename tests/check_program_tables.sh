#!/bin/bash
# The tables kept by hand that run several programs (the fault cases, the
# option cases, the demo's steps) hold to the list of cmake/programs.cmake,
# passed by the build. A table is opened by a line
#   # programs: all                        every program has a row
#   # programs: all but NAME... (why)      every program but those has one
#   # programs: some (why)                 only some do, deliberately
# and runs to the next such line or the end of the file. Its rows are the
# lines `try "NAME...`, `step "NAME...` (a label that begins with the
# program's name, which may hold a hyphen) and the words of `for p in NAME...; do`; a label that
# begins with `$` is a row of a loop. Every fault case (tests/faults/*/cmd),
# option case (tests/options/*/cmd) and examples/demo.sh must open a table,
# and any other file below tests/ or examples/ that does is held to it too.
# Prints a FAIL line naming the file, the line and the program for a row or
# a left-out name the list does not hold, for a program of the list a table
# of all programs has no row for, and for a row of a program the table
# leaves out; status 1 when there is one.
# Usage: tests/check_program_tables.sh <top of the tree> <program>...
set -u
root=${1:?usage: check_program_tables.sh <top of the tree> <program>...}
shift
cd "$root" || exit 2
programs=("$@")
fail=0
report() { echo "FAIL: $*"; fail=1; }
listed() {
  local p
  for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

# The table being read: the line that opened it, its kind (all or some),
# the programs it leaves out and the ones that have a row.
table_line=
table_kind=
left_out=()
rows=()
in_list() { # in_list NAME WORD...: whether NAME is one of the words
  local name=$1 word
  shift
  for word in "$@"; do [ "$word" = "$name" ] && return 0; done
  return 1
}
close_table() {
  local p
  if [ "$table_kind" = all ]; then
    for p in "${programs[@]}"; do
      in_list "$p" "${left_out[@]}" || in_list "$p" "${rows[@]}" ||
        report "$file:$table_line: the table of all programs has no row for $p"
    done
  fi
  table_line=
  table_kind=
  left_out=()
  rows=()
}
open_table() { # open_table LINE TEXT: TEXT what follows "# programs: "
  local text=$2 name
  table_line=$1
  if [ "$text" = all ]; then
    table_kind=all
  elif [[ $text =~ ^all\ but\ ([^\(]+)\ \(.+\)$ ]]; then
    table_kind=all
    read -ra left_out <<< "${BASH_REMATCH[1]}"
    for name in "${left_out[@]}"; do
      listed "$name" || report "$file:$1: $name is no program of cmake/programs.cmake"
    done
  elif [[ $text =~ ^some\ \(.+\)$ ]]; then
    table_kind=some
  else
    report "$file:$1: \"# programs: $text\" is neither \"all\", \"all but NAME... (why)\" nor \"some (why)\""
    table_kind=some
  fi
}
row() { # row LINE NAME
  [[ $2 == \$* ]] && return 0
  if ! listed "$2"; then
    report "$file:$1: $2 is no program of cmake/programs.cmake"
  elif in_list "$2" "${left_out[@]}"; then
    report "$file:$1: $2 has a row in a table that leaves it out"
  fi
  rows+=("$2")
}

required=(tests/faults/*/cmd tests/options/*/cmd examples/demo.sh)
mapfile -t marked < <(grep -rlE '^[[:space:]]*# programs: ' tests examples 2> /dev/null)
mapfile -t files < <(printf '%s\n' "${required[@]}" "${marked[@]}" | LC_ALL=C sort -u)
for file in "${files[@]}"; do
  if [ ! -f "$file" ]; then
    report "$file is missing"
    continue
  fi
  opened=no
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [[ $line =~ ^[[:space:]]*#\ programs:\ (.*)$ ]]; then
      [ -n "$table_line" ] && close_table
      open_table "$number" "${BASH_REMATCH[1]}"
      opened=yes
    elif [ -z "$table_line" ]; then
      continue
    elif [[ $line =~ ^[[:space:]]*(try|step)\ \"([$]?[A-Za-z0-9_-]+) ]]; then
      row "$number" "${BASH_REMATCH[2]}"
    elif [[ $line =~ ^[[:space:]]*for\ p\ in\ ([^\;]*)\; ]]; then
      read -ra names <<< "${BASH_REMATCH[1]}"
      for name in "${names[@]}"; do row "$number" "$name"; done
    fi
  done < "$file"
  [ -n "$table_line" ] && close_table
  [ "$opened" = yes ] || report "$file opens no table (a line \"# programs: all\", \"all but NAME... (why)\" or \"some (why)\")"
done
exit "$fail"
