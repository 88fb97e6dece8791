#!/bin/bash
# The README's shape check fails where it should: on a copy of the README
# with one fault planted, check_readme_shape.sh prints exactly the expected
# lines and ends with status 1.
#   too_long           blank lines added up to 301
#   swapped_sections   "Make pitfalls" moved before "Your own board"
#   commands_moved     the two commands taken out of the opening
# Usage: tests/check_readme_shape_fails.sh <top of the tree> <case> <program>...
set -uo pipefail
usage="usage: check_readme_shape_fails.sh <top of the tree> <case> <program>..."
source=$(cd "${1:?$usage}" && pwd)
case=${2:?$usage}
shift 2
check=$(cd "$(dirname "$0")" && pwd)/check_readme_shape.sh
. "$(dirname "$0")/expect_check_fails.sh"
make_scratch_tree
readme=$tree/README.md
cp "$source/README.md" "$readme" || { echo "FAIL: cannot copy the README"; exit 1; }
# line TEXT: the number of the one line TEXT of the copy.
line() { grep -nxF -- "$1" "$readme" | cut -d: -f1; }

case $case in
  too_long)
    for ((n = $(wc -l < "$readme"); n < 301; n++)); do echo >> "$readme"; done
    expected="FAIL: README.md has 301 lines, more than 300" ;;
  swapped_sections)
    # The section of "Make pitfalls", up to the next heading, moved before
    # "Your own board".
    python3 -c 'import sys; p = sys.argv[1]; s = open(p).read()
a = s.index("## Make pitfalls\n"); b = s.index("\n## ", a) + 1; c = s.index("## Your own board\n")
open(p, "w").write(s[:c] + s[a:b] + s[c:a] + s[b:])' "$readme"
    expected="FAIL: README.md:$(line '## Your own board'): the section 'Your own board' comes after 'Make pitfalls'" ;;
  commands_moved)
    sed -i '/^    make demo /d; /^    make test /d' "$readme"
    expected="FAIL: README.md does not open with the commands make demo and make test" ;;
  *)
    echo "unknown case $case"
    exit 2 ;;
esac

expect_check_fails "$case" "$expected" bash "$check" "$tree" "$@"
