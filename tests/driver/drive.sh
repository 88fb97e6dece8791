# Sourced by the driver's case: drive LABEL COMMAND runs the shell line
# COMMAND once for each assembler, in the folder LABEL/<assembler> (its
# inputs laid out there by the case's in/), with ASM the assembler, EXT the
# ending of its sources and SRC its example source (w.mic or w.asm, copied in
# from the top of the case for the run and removed afterwards, unchanged).
# Prints what a user would see: "== LABEL: ASM", COMMAND's standard output,
# each line of its standard error after "stderr: ", and its exit status.
drive() {
  local label=$1 command=$2 asm ext top=$PWD
  for asm in Brevik Tolvo; do
    ext=mic
    [ "$asm" = Tolvo ] && ext=asm
    mkdir -p "$label/$asm"
    (
      cd "$label/$asm" || exit 1
      cp "$top/w.$ext" .
      ASM=$asm EXT=$ext SRC=w.$ext bash -c "$command" > "$top/.stdout" 2> "$top/.stderr"
      echo $? > "$top/.status"
      cmp -s "$top/w.$ext" "w.$ext" || echo "w.$ext changed" >> "$top/.stderr"
      rm -f "w.$ext"
    )
    echo "== $label: $asm"
    cat .stdout
    sed 's/^/stderr: /' .stderr
    echo "status $(cat .status)"
    rm -f .stdout .stderr .status
  done
}
