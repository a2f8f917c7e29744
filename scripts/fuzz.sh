#!/usr/bin/env bash
# Runs every fuzz target (or the targets named after SECONDS) for SECONDS each (default 60),
# from its seed corpus, JOBS of them at a time (default 1; the machine may be shared), and says
# how many inputs each ran and how many crashes it found (an input that runs longer than TIMEOUT
# seconds, default 30, is one). A target whose log holds no libFuzzer statistics (it did not
# start, or hid its standard error) or that has no seeds in tests/fuzz/corpus/<name>/ is a
# failure: it is named with the reason (and its log's last lines), and the others still run.
# SANITIZE=1 builds and runs them under AddressSanitizer and UBSan. Findings are kept in
# fuzz-out/<target>/ (crash-*, and the inputs the run added to the corpus).
#
#   scripts/fuzz.sh 60                      every target, a minute each
#   scripts/fuzz.sh 10 sound_play anim_set  two of them
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
jobs="${JOBS:-1}"
timeout="${TIMEOUT:-30}"
bash scripts/setup.sh
build=build-fuzz
extra=()
if [ "${SANITIZE:-0}" = "1" ]; then build=build-fuzz-asan; extra+=(-DZUZAZE_SANITIZE=ON); fi
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUZAZE_FUZZ=ON \
  "${extra[@]}" >/dev/null
cmake --build "$build" --target fuzz_targets

# One target: its line (and, without statistics, its log's end) on standard output, and its
# crash count, or "failed" with the reason, in fuzz-out/<name>/status.
run_target() {
  local target="$1" name out log runs crashes
  name="${target##*/}"
  name="${name%_fuzz}"
  out="fuzz-out/$name"
  log="$out/run.log"
  mkdir -p "$out/corpus"
  # New inputs go to the work corpus; the seeds in the repository stay as they are.
  local seeds=() seeded=1
  if [ -n "$(find "tests/fuzz/corpus/$name" -maxdepth 1 -type f 2>/dev/null | head -n 1)" ]; then
    seeds=("tests/fuzz/corpus/$name")
  else
    seeded=0
  fi
  "$target" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 -artifact_prefix="$out/" \
    "$out/corpus" "${seeds[@]}" >"$log" 2>&1 || true
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  crashes=$(find "$out" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ -z "$runs" ]; then
    {
      printf '%-24s no statistics: FAILED, %d crashes (%s ends:)\n' "$name" "$crashes" "$log"
      tail -n 15 "$log" | sed 's/^/    /'
    } >"$out/summary"
    echo "failed no statistics" >"$out/status"
  elif [ "$seeded" = 0 ]; then
    printf '%-24s %11s runs  %d crashes, no seeds in tests/fuzz/corpus/%s/: FAILED\n' "$name" "$runs" "$crashes" \
      "$name" >"$out/summary"
    echo "failed no seeds" >"$out/status"
  else
    printf '%-24s %11s runs  %d crashes\n' "$name" "$runs" "$crashes" >"$out/summary"
    echo "$crashes" >"$out/status"
  fi
  cat "$out/summary"
}

targets=()
if [ "$#" -eq 0 ]; then
  targets=("$build"/tests/fuzz/*_fuzz)
else
  for name in "$@"; do
    if [ ! -x "$build/tests/fuzz/${name%_fuzz}_fuzz" ]; then echo "fuzz: no target ${name%_fuzz} in $build" >&2; exit 2; fi
    targets+=("$build/tests/fuzz/${name%_fuzz}_fuzz")
  done
fi
for target in "${targets[@]}"; do
  name="${target##*/}"
  rm -f "fuzz-out/${name%_fuzz}/status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

total_crashes=0
unmeasured=()
unseeded=()
for target in "${targets[@]}"; do
  name="${target##*/}"
  name="${name%_fuzz}"
  status=$(cat "fuzz-out/$name/status" 2>/dev/null || echo "failed no statistics")
  case "$status" in
    "failed no seeds") unseeded+=("$name") ;;
    failed*) unmeasured+=("$name") ;;
    *) total_crashes=$((total_crashes + status)) ;;
  esac
done
echo "fuzz: ${#targets[@]} targets, $total_crashes crashes in total," \
  "${#unmeasured[@]} targets without statistics${unmeasured:+ (${unmeasured[*]})}," \
  "${#unseeded[@]} without seeds${unseeded:+ (${unseeded[*]})} (findings in fuzz-out/)"
[ "$total_crashes" -eq 0 ] && [ "${#unmeasured[@]}" -eq 0 ] && [ "${#unseeded[@]}" -eq 0 ]
