#!/bin/bash
# The packages this tool set needs, by what needs them, and their install on
# Debian or Ubuntu. Checks the named groups and says nothing when all is
# there. Otherwise installs the missing packages with apt-get: as root
# directly, else through sudo when it asks no password; failing both, prints
# the one apt-get line to run and ends with status 2.
# The group editor also installs the TextMate grammars' test runner, as
# editors/textmate/package-lock.json pins it, with npm ci.
# Usage: deps.sh GROUP...   (groups: programs tests benchmarks package fuzz editor)
set -uo pipefail

# group, Debian package, then what shows it is installed: commands on the
# PATH, headers (a name ending in .h) under /usr/include or
# /usr/local/include, or files (a full path, which may hold wildcards).
needs=(
  "programs cmake cmake"
  "programs g++ g++"
  "programs make make"
  "programs nlohmann-json3-dev /usr/include/nlohmann/json.hpp"  # tarvex-ls reads and writes JSON
  "tests libgtest-dev gtest/gtest.h"
  "tests python3 python3"          # expected outputs of several cases
  "tests imagemagick identify"     # an independent reader of Orvid's picture
  "tests binutils objcopy objdump" # the Intel HEX cross-check, the FMA check
  "tests dpkg-dev dpkg-shlibdeps"  # the package and its dependencies
  "tests man-db man"               # the manual pages render without warnings
  "tests graphviz dot"             # reads the graphs of romcheck dot
  "tests iverilog iverilog vvp"    # loads romcheck export's readmemh images
  "tests logisim logisim java"     # runs a circuit over romcheck export's logisim images
  "tests vim vim"                  # shows the syntax files' highlights
  "tests neovim nvim"              # the same, and its client talks to tarvex-ls
  "benchmarks libbenchmark-dev benchmark/benchmark.h"
  "benchmarks time /usr/bin/time"  # the assemblers' memory over a long source
  "package lintian lintian"        # the package check's lint
  "fuzz clang clang++"             # the libFuzzer harnesses and their runtime
  "editor nodejs node"             # runs the TextMate grammars' test runner
  "editor npm npm"                 # installs it from the npm registry
  "fuzz libclang-rt-dev /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"
)

if [ $# -eq 0 ]; then
  echo "usage: deps.sh GROUP... (programs tests benchmarks package fuzz editor)" >&2
  exit 1
fi
for group in "$@"; do
  case " programs tests benchmarks package fuzz editor " in
    *" $group "*) ;;
    *) echo "deps.sh: no group $group (programs tests benchmarks package fuzz editor)" >&2; exit 1 ;;
  esac
done

# present <command or header>...: whether all are there.
present() {
  local what
  for what in "$@"; do
    if [[ $what == *.h ]]; then
      [ -f "/usr/include/$what" ] || [ -f "/usr/local/include/$what" ] || return 1
    elif [[ $what == /* ]]; then
      compgen -G "$what" > /dev/null || return 1
    else
      command -v "$what" > /dev/null 2>&1 || return 1
    fi
  done
}

missing=()
for need in "${needs[@]}"; do
  read -r group package shows <<< "$need"
  case " $* " in *" $group "*) ;; *) continue ;; esac
  # shellcheck disable=SC2086  # the commands and headers, one word each
  present $shows || missing+=("$package")
done
# The editor group's npm packages, once its Debian ones are there.
npm_packages() {
  case " $* " in *" editor "*) ;; *) return 0 ;; esac
  local grammars
  grammars=$(cd "$(dirname "$0")/../editors/textmate" && pwd)
  [ -x "$grammars/node_modules/.bin/vscode-tmgrammar-test" ] && return 0
  echo "deps.sh: installing the TextMate test runner (npm ci in editors/textmate)" >&2
  # Where the registry cannot be reached (a machine with no network but its
  # package mirror) the runner stays missing and its test says it skips; a
  # dead registry must not hold the install up for long either.
  (cd "$grammars" && timeout 300 npm ci --no-audit --no-fund --fetch-retries=1 \
      --fetch-timeout=30000 > /dev/null 2>&1) || {
    echo "deps.sh: npm ci could not install the TextMate test runner; its test will be skipped" >&2
    rm -rf "$grammars/node_modules"
  }
  return 0
}
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "$@"
  exit
fi

install_line="apt-get install -y --no-install-recommends ${missing[*]}"
as=()
if ! command -v apt-get > /dev/null 2>&1; then
  echo "deps.sh: missing ${missing[*]}, and there is no apt-get here: install them by hand" >&2
  exit 2
elif [ "$(id -u)" = 0 ]; then
  :
elif command -v sudo > /dev/null 2>&1 && sudo -n true > /dev/null 2>&1; then
  as=(sudo)
else
  echo "deps.sh: missing ${missing[*]}; install them as root with" >&2
  echo "apt-get install ${missing[*]}"
  exit 2
fi
echo "deps.sh: installing ${missing[*]}" >&2
"${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
  "${as[@]}" env DEBIAN_FRONTEND=noninteractive $install_line || {
  echo "deps.sh: apt-get could not install ${missing[*]}" >&2
  exit 1
}
npm_packages "$@"
