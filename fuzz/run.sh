#!/usr/bin/env bash
# Runs every fuzz target of $FUZZ_BUILD for $FUZZ_SECONDS on its corpus: the committed seeds of
# fuzz/corpus/NAME, files the generator writes, and what earlier runs found (kept in the build
# dir). Stops at the first target that finds a fault; its reproducer is left in $FUZZ_BUILD/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
ONLY=${FUZZ_TARGETS:-}
build=$(cd "$FUZZ_BUILD" && pwd)
gen="$build/fuzz-generated"
if [ ! -d "$gen" ]; then
  # A small synthetic archive of small files (the fuzzer mutates them fastest): electronic-copy files for the header, scanner and report targets.
  "$build/quorvel-sim" generate --out "$gen.tmp" --files 12 --size 48000 --seed 11 >/dev/null
  mv "$gen.tmp" "$gen"
fi
seed_from_generator() {  # NAME CORPUS: generated files that suit the target
  case "$1" in
    fuzz_ecopy_header|fuzz_daily_report)
      find "$gen" -type f -name '*.txt' | head -n 12 | while read -r f; do cp "$f" "$2/gen-$(basename "$f")"; done ;;
    fuzz_printout_scanner)
      # The first byte is the scanner's mode: everything.
      find "$gen" -type f -name '*.txt' | head -n 12 | while read -r f; do
        { printf '\0'; cat "$f"; } > "$2/gen-$(basename "$f")"; done ;;
    fuzz_card_id)
      find "$gen" -type f -name 'idhist.txt' | head -n 2 | while read -r f; do cp "$f" "$2/gen-idhist-$RANDOM"; done ;;
  esac
}
mkdir -p "$build/crashes"
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  if [ -n "$ONLY" ] && [[ " $ONLY " != *" $name "* ]]; then continue; fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus/" 2>/dev/null || true
  seed_from_generator "$name" "$corpus"
  echo "== $name: ${FUZZ_SECONDS}s"
  start=$(date +%s)
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$target" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
      -max_len=65536 -rss_limit_mb=2048 "$corpus" >"$build/$name.log" 2>&1; then
    echo "$name found a fault: see $build/$name.log and $build/crashes/"
    tail -n 40 "$build/$name.log"
    status=1
    break
  fi
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$build/$name.log" | tr '\n' ' '
  grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$build/$name.log" | tail -n 1
  echo "   ($(( $(date +%s) - start ))s)"
done
exit $status
