#!/bin/bash
# Every program of the list (cmake/programs.cmake, passed by the build) is
# documented: its manual page man/<program>.1 with the program's name in its
# title line, a section of the README whose heading names it, and a mention
# in the package description (packaging/description); and every page of
# section 1 in man/ belongs to a program of the list.
# Usage: tests/check_program_docs.sh <top of the tree> <program>...
set -uo pipefail
root=${1:?usage: check_program_docs.sh <top of the tree> <program>...}
shift
cd "$root" || exit 2
fail=0
report() { echo "FAIL: $*"; fail=1; }

for program in "$@"; do
  page=man/$program.1
  if [ ! -f "$page" ]; then
    report "$program has no manual page $page"
  else
    title=$(head -n 1 "$page")
    [[ $title == ".TH ${program^^} 1 "* ]] || report "$page does not begin with .TH ${program^^} 1: $title"
  fi
  grep -qE "^## (.*[^[:alnum:]])?$program([^[:alnum:]].*)?\$" README.md ||
    report "no heading of README.md names $program"
  grep -qE "(^|[^[:alnum:]])$program([^[:alnum:]]|\$)" packaging/description ||
    report "packaging/description does not name $program"
done
for page in man/*.1; do
  [ -f "$page" ] || continue
  name=$(basename "$page" .1)
  # Not a pipe into grep -q: under pipefail its early exit may fail printf.
  listed=0
  for program in "$@"; do [ "$program" = "$name" ] && listed=1; done
  [ "$listed" -eq 1 ] || report "$page is the page of no program of cmake/programs.cmake"
done
[ "$fail" -eq 0 ] && echo "$# programs, each with its page, its README section and its words in the package description"
exit $fail
