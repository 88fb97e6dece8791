#!/bin/bash
# The check of Tolvo's manual page fails where it should: on a tree whose
# man/Tolvo.1 has lost every line that names include, with the keywords of
# the build's table, check_keywords_documented.sh prints exactly that line
# of its own and ends with status 1.
# Usage: tests/check_keywords_documented_fails.sh <top of the tree> <tolvo_keywords>
set -uo pipefail
source=${1:?usage: check_keywords_documented_fails.sh <top of the tree> <tolvo_keywords>}
lister=${2:?usage: check_keywords_documented_fails.sh <top of the tree> <tolvo_keywords>}
check=$(cd "$(dirname "$0")" && pwd)/check_keywords_documented.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/man"
grep -vw include "$source/man/Tolvo.1" > "$scratch/man/Tolvo.1" || { echo "FAIL: cannot copy the page"; exit 1; }
bash "$check" "$scratch" "$lister"
status=$?
[ "$status" -eq 1 ] || echo "FAIL: status $status, not 1"
