#!/bin/bash
# The TextMate grammars as the npm test runner pinned in
# editors/textmate/package-lock.json reads them: the assertions of
# editors/textmate/tests/, then a grammar tarvex-ls --syntax textmate makes
# of a generated table (make_tables.py), injected into Tolvo's, over a test
# asserting each mnemonic an instruction. The runner is installed in
# editors/textmate/node_modules by scripts/deps.sh editor; status 77 (a
# skip), saying why, where node or the runner is missing (no npm, or no
# registry to install it from).
# Usage: editors/tests/check_grammars.sh <tarvex-ls>
set -uo pipefail
ls=${1:?usage: check_grammars.sh <tarvex-ls>}
ls=$(cd "$(dirname "$ls")" && pwd)/$(basename "$ls")
here=$(cd "$(dirname "$0")" && pwd)
grammars=$(cd "$here/../textmate" && pwd)
runner=$grammars/node_modules/.bin/vscode-tmgrammar-test
command -v node > /dev/null || { echo "SKIP: node is not installed"; exit 77; }
if [ ! -x "$runner" ]; then
  # Installing it is scripts/deps.sh's work, which says why it could not
  # (no npm, no registry); a test run never waits on the network.
  echo "SKIP: the TextMate test runner is not installed in $grammars/node_modules (bash scripts/deps.sh editor installs it where the npm registry can be reached)"
  exit 77
fi
fail=0
(cd "$grammars" && "$runner" -c 'tests/*.asm' 'tests/*.mic') || fail=1

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
python3 "$here/make_tables.py" . || { echo "FAIL: make_tables.py"; exit 1; }
"$ls" --syntax textmate utf8.inc > instructions.json ||
  { echo "FAIL: tarvex-ls --syntax textmate utf8.inc ended with status $?"; exit 1; }
# The runner joins a grammar's path to its configuration's folder.
relative=$(realpath --relative-to="$work" "$grammars")
cat > package.json <<JSON
{"contributes": {"grammars": [
  {"language": "tolvo", "scopeName": "source.tolvo", "path": "$relative/tolvo.tmLanguage.json"},
  {"scopeName": "source.tolvo.instructions", "path": "instructions.json", "injectTo": ["source.tolvo"]}]}}
JSON
"$runner" -c --config package.json grammar_test.asm || fail=1
[ $fail = 0 ] && echo "ok: the grammars pass their tests and the generated one its $(grep -c '^        ' grammar_test.asm) lines"
exit $fail
