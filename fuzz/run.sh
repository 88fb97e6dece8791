#!/bin/bash
# Builds the libFuzzer harnesses with clang++ and runs each for a bounded
# time, starting from seeds taken from the command-line cases. Prints one
# line per harness (executions, seconds, new corpus size, crashes) and fails
# when a harness found a crash, a leak, a hang or a broken promise; the
# input that did it is kept under <build>/artifacts/<harness>/.
# Usage: fuzz/run.sh [seconds per harness]   (default $FUZZ_SECONDS or 60)
# Without clang++ (or its libFuzzer runtime) the run is skipped, status 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-2}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed, harnesses skipped"
  exit 0
fi
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  rm -rf "$probe"
  echo "fuzz: clang++ has no libFuzzer runtime, harnesses skipped"
  exit 0
fi
rm -rf "$probe"

(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null) || exit 1
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }

# seeds <harness>: prints the seed files of a harness, one per line.
seeds() {
  case $1 in
    fuzz_brevik) find "$root"/microasm/tests/cases/*/in "$root"/examples -maxdepth 1 -type f \
                   \( -path '*/in/*' -o -name '*.mic' \) ;;
    fuzz_tolvo) find "$root"/progasm/tests/cases/*/in "$root"/examples -maxdepth 1 -type f \
                  \( -path '*/in/*' -o -name '*.asm' -o -name '*.inc' \) ;;
    fuzz_zep_record) find "$root"/romimage/tests/cases/*/in "$root"/romcheck/tests/cases/*/in \
                       -maxdepth 1 -type f ;;
    fuzz_hex2load) find "$root"/loadimage/tests/cases/*/in "$root"/progasm/tests/cases/*/out \
                     -maxdepth 1 -type f -iname "*.hex" ;;
    fuzz_tolvodis) find "$root"/tolvodis/tests/cases/*/in -maxdepth 1 -type f ;;
    fuzz_ls_messages) find "$root"/langserver/tests/cases/*/in -maxdepth 1 -type f ;;
    fuzz_ls_documents) find "$root"/progasm/tests/cases/*/in "$root"/microasm/tests/cases/*/in \
                         "$root"/langserver/tests/neovim -maxdepth 1 -type f ;;
    fuzz_analysis) find "$root"/progasm/tests/cases/*/in "$root"/microasm/tests/cases/*/in "$root"/examples \
                     -maxdepth 1 -type f \( -path '*/in/*' -o -name '*.asm' -o -name '*.mic' \) ;;
  esac 2>/dev/null
}

# Orvid's seeds are the argument lists of its cases, one argument a line.
orvid_seeds() {
  local n=0
  grep -ho 'Orvid [^;|&>]*' "$root"/fractal/tests/cases/*/cmd 2>/dev/null | while read -r _ args; do
    n=$((n + 1))
    printf '%s\n' $args > "$2/case$n"
  done
}

# romcheck source's seeds are its object files behind the byte that says
# "object file", and a few records laid over images behind the byte that
# says "images".
romcheck_source_seeds() {
  local n=0
  find "$root"/romcheck/tests/cases/*/in "$root"/romimage/tests/cases/*/in -maxdepth 1 -type f \
    -iname "*.zep" 2>/dev/null | while read -r f; do
    n=$((n + 1))
    { printf '\000'; cat "$f"; } > "$1/zep$n"
  done
  printf '\001\052\000\045\336\301\052\100\000\370\300' > "$1/images"
  printf '\003\020\052\000\045\336\301' > "$1/images-cut"
}

status=0
printf '%-16s %12s %8s %8s  %s\n' harness executions seconds corpus result
for harness in fuzz_brevik fuzz_tolvo fuzz_zep_record fuzz_orvid fuzz_hex2load fuzz_romcheck_source fuzz_tolvodis fuzz_ls_messages fuzz_analysis fuzz_ls_documents; do
  exe=$build/bin/$harness
  [ -x "$exe" ] || continue
  corpus=$build/corpus/$harness
  artifacts=$build/artifacts/$harness
  scratch=$build/scratch/$harness
  mkdir -p "$corpus" "$artifacts" "$scratch"
  if [ "$harness" = fuzz_orvid ]; then
    orvid_seeds "$harness" "$corpus"
  elif [ "$harness" = fuzz_romcheck_source ]; then
    romcheck_source_seeds "$corpus"
  else
    seeds "$harness" | while read -r f; do
      [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 65536 ] && cp "$f" "$corpus/seed-$(sha1sum < "$f" | cut -c1-16)"
    done
  fi
  # The harness's dictionary: the one the build makes, else the one of fuzz/.
  dict=()
  for file in "$build/fuzz/${harness#fuzz_}.dict" "$root/fuzz/${harness#fuzz_}.dict"; do
    [ -f "$file" ] && { dict=(-dict="$file"); break; }
  done
  log=$build/$harness.log
  TMPDIR=$scratch "$exe" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$log" 2>&1
  rc=$?
  rm -rf "$scratch"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' | tail -1)
  size=$(find "$corpus" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then
    result=clean
  else
    result="FAILED (status $rc), see $log and $artifacts/"
    status=1
  fi
  printf '%-16s %12s %8s %8s  %s\n' "${harness#fuzz_}" "${runs:-?}" "${took:-$seconds}" "$size" "$result"
  [ "$rc" -eq 0 ] || grep -E 'ERROR|promise broken|SUMMARY|Test unit written' "$log" | head -10
done
exit $status
