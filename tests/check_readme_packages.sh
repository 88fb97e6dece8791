#!/bin/bash
# Every package scripts/deps.sh installs is named in the README's list of
# what needs it, under its own group, and every package that list names is
# one deps.sh installs for that group.
# Usage: check_readme_packages.sh <source folder>
set -u
root=$1
fail=0
# The README's bullet of each group: its first words.
declare -A bullet=([programs]="- the programs:" [tests]="- the tests:" [benchmarks]="- the benchmarks:"
                   [package]="- the package check:" [fuzz]="- \`make fuzz\`:"
                   [editor]="- the TextMate grammars' test:")
for group in programs tests benchmarks package fuzz editor; do
  wanted=$(sed -n 's/^  "'"$group"' \([^ ]*\) .*/\1/p' "$root/scripts/deps.sh" | sort -u)
  # The bullet runs to the next bullet or blank line; its packages are the
  # words in backticks, but for commands (`make test`) and paths.
  text=$(awk -v head="${bullet[$group]}" 'index($0, head) == 1 { on = 1 } on && (/^$/ || (/^- / && index($0, head) != 1)) { exit } on' "$root/README.md" | tr '\n' ' ')
  if [ -z "$text" ]; then echo "README: no bullet for the $group group"; fail=1; continue; fi
  named=$(grep -o '`[^`]*`' <<< "$text" | tr -d '`' | grep -vE '^make |/' | tr -s ' ' '\n' | grep . | sort -u)
  extra=$(comm -13 <(echo "$wanted") <(echo "$named"))
  missing=$(comm -23 <(echo "$wanted") <(echo "$named"))
  [ -n "$missing" ] && { echo "README, $group: not named: $(echo $missing)"; fail=1; }
  [ -n "$extra" ] && { echo "README, $group: named but not installed by deps.sh: $(echo $extra)"; fail=1; }
done
exit $fail
