#!/bin/bash
# The TextMate grammars as the npm test runner pinned in
# editors/textmate/package-lock.json reads them: the assertions of
# editors/textmate/tests/, then a grammar tarvex-ls --syntax textmate makes
# of a generated table (make_tables.py), injected into Tolvo's, over a test
# asserting each mnemonic an instruction. The runner is installed in
# editors/textmate/node_modules (scripts/deps.sh editor, or here with npm
# ci); status 77 (a skip), saying why, where node or npm is missing or the
# npm registry cannot be reached.
# Usage: editors/tests/check_grammars.sh <tarvex-ls>
set -uo pipefail
ls=${1:?usage: check_grammars.sh <tarvex-ls>}
ls=$(cd "$(dirname "$ls")" && pwd)/$(basename "$ls")
here=$(cd "$(dirname "$0")" && pwd)
grammars=$(cd "$here/../textmate" && pwd)
runner=$grammars/node_modules/.bin/vscode-tmgrammar-test
command -v node > /dev/null || { echo "SKIP: node is not installed"; exit 77; }
if [ ! -x "$runner" ]; then
  command -v npm > /dev/null || { echo "SKIP: npm is not installed"; exit 77; }
  if ! log=$(cd "$grammars" && timeout 300 npm ci --no-audit --no-fund 2>&1); then
    echo "SKIP: the npm registry cannot be reached: npm ci failed:"
    echo "$log" | tail -5
    exit 77
  fi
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
