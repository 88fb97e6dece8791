#!/bin/bash
# The README stays a newcomer's page: at most 300 lines, opening with the
# two commands, `make demo` and `make test`, as its first indented lines,
# and its sections in this order, then one section per program.
# Usage: check_readme_shape.sh <top of the tree> <program>...
set -u
usage="usage: check_readme_shape.sh <top of the tree> <program>..."
readme=${1:?$usage}/README.md
shift
[ $# -gt 0 ] || { echo "$usage"; exit 2; }
[ -r "$readme" ] || { echo "FAIL: cannot read $readme"; exit 1; }
kMaxLines=300
# The sections before the programs', by the first words of their headings.
sections=("What the commands need" "From source to board" "Your own board" "Make pitfalls"
          "Installing and uninstalling" "The programs")
fail=0
report() { echo "FAIL: $*"; fail=1; }

lines=$(wc -l < "$readme")
[ "$lines" -le "$kMaxLines" ] || report "README.md has $lines lines, more than $kMaxLines"

first=$(grep -m 2 '^    ' "$readme" | awk '{ print $1, $2 }' | tr '\n' ',')
[ "$first" = "make demo,make test," ] ||
  report "README.md does not open with the commands make demo and make test"

# Each heading's rank: its place in the list, the list's length for a
# program's section; the ranks must not go down.
program_pattern="(^|[^[:alnum:]])($(IFS='|'; echo "$*"))([^[:alnum:]]|$)"
highest=-1
highest_heading=
declare -A seen
while IFS=: read -r number heading; do
  title=${heading#\#\# }
  rank=-1
  for i in "${!sections[@]}"; do
    [[ $title == "${sections[$i]}"* ]] && { rank=$i; seen[$i]=1; break; }
  done
  if [ "$rank" -lt 0 ]; then
    if [[ $title =~ $program_pattern ]]; then
      rank=${#sections[@]}
    else
      report "README.md:$number: the section '$title' is neither of the list nor a program's"
      continue
    fi
  fi
  if [ "$rank" -lt "$highest" ]; then
    report "README.md:$number: the section '$title' comes after '$highest_heading'"
  else
    highest=$rank
    highest_heading=$title
  fi
done < <(grep -n '^## ' "$readme")
for i in "${!sections[@]}"; do
  [ -n "${seen[$i]:-}" ] || report "README.md has no section '${sections[$i]}'"
done

[ "$fail" -eq 0 ] && echo "README.md: $lines lines, its sections in order"
exit "$fail"
