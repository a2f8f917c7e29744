#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60), from its seed corpus, and says how many
# inputs each ran and how many crashes it found.  SANITIZE=1 builds and runs them under
# AddressSanitizer and UBSan.  Findings are kept in fuzz-out/<target>/ (crash-*, and the
# inputs the run added to the corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh
build=build-fuzz
extra=()
if [ "${SANITIZE:-0}" = "1" ]; then build=build-fuzz-asan; extra+=(-DZUZAZE_SANITIZE=ON); fi
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUZAZE_FUZZ=ON \
  "${extra[@]}" >/dev/null
cmake --build "$build" --target fuzz_targets

total_crashes=0
for target in "$build"/tests/fuzz/*_fuzz; do
  name="${target##*/}"
  name="${name%_fuzz}"
  out="fuzz-out/$name"
  mkdir -p "$out/corpus"
  log="$out/run.log"
  # New inputs go to the work corpus; the seeds in the repository stay as they are.
  set +e
  seeds=()
  if [ -d "tests/fuzz/corpus/$name" ]; then seeds=("tests/fuzz/corpus/$name"); fi
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/corpus" "${seeds[@]}" >"$log" 2>&1
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  crashes=$(find "$out" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  total_crashes=$((total_crashes + crashes))
  printf '%-12s %11s runs  %d crashes\n' "$name" "${runs:-?}" "$crashes"
done
echo "fuzz: $total_crashes crashes in total (findings in fuzz-out/)"
[ "$total_crashes" -eq 0 ]
