#!/usr/bin/env bash
# Sets up, builds and runs every test.  SANITIZE=1 builds with AddressSanitizer and UBSan,
# SANITIZE=thread with ThreadSanitizer (each in a build folder of its own). Every build treats
# compiler warnings as errors.
# The fuzz targets are built with clang in a folder of their own and run once over their seed
# corpora (scripts/fuzz.sh runs them for longer); the thread mode leaves them out, as they run
# on one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
sanitize="${SANITIZE:-0}"
build=build
fuzz_build=build-fuzz
extra=(-DZUZAZE_WERROR=ON)
case "$sanitize" in
  0) ;;
  1) build=build-asan; fuzz_build=build-fuzz-asan; extra+=(-DZUZAZE_SANITIZE=ON) ;;
  thread) build=build-tsan; fuzz_build=""; extra+=(-DZUZAZE_TSAN=ON -DZUZAZE_BENCH=OFF) ;;
  *) echo "SANITIZE is 1 (AddressSanitizer and UBSan) or thread (ThreadSanitizer), not '$sanitize'" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build"
if [ -n "$fuzz_build" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUZAZE_FUZZ=ON \
    "${extra[@]}" >/dev/null
  cmake --build "$fuzz_build" --target fuzz_targets
fi
jobs="$(nproc)"
# The tests draw through Mesa's llvmpipe, which keeps compiled shaders in a cache. Every run
# starts from an empty one of its own, so that each run meets the slow first frames a fresh
# machine meets instead of passing only once the user's cache is warm.
shader_cache="$(mktemp -d)"
trap 'rm -rf "$shader_cache"' EXIT
export MESA_SHADER_CACHE_DIR="$shader_cache"
# Tests the thread mode leaves out by name (Suite.Test, gtest's wildcards allowed), each for what
# ThreadSanitizer cannot run; every other test runs, and any report fails it. A test whose child
# starts threads runs it through run_in_child (tests/support/child_process.h), a fresh process of
# the test program that inherits no thread of the whole run, so none is left out for that.
skip=()
if [ "$sanitize" = thread ]; then
  export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp exitcode=66"
  skip=(
    # A deliberate overflow onto a fiber's guard page: ThreadSanitizer takes the fault for a
    # report of its own and ends the child with its exit code, not the signal the test expects.
    HostFiberDeathTest.TheGuardLiesRightBelowTheStack
    # Hostile arguments enter hundreds of critical sections and leave none: ThreadSanitizer's
    # lock-order check follows at most 64 locks held by one thread and ends the process there.
    ExportRobustness.HostileArgumentsNeverCrashHangOrUnbalanceTheStack
    # Measures the process's peak memory, which ThreadSanitizer's shadow of every byte touched
    # multiplies.
    ImageWalk.NestedLargeDirectoriesAreDamageWithinABoundedAmountOfMemory
  )
fi
ctest_skip=()
whole_filter=""
if [ "${#skip[@]}" -gt 0 ]; then
  ctest_skip=(-E "^($(printf '%s\n' "${skip[@]}" | sed 's/[.]/\\./g; s/[*]/.*/g' | paste -sd '|'))\$")
  whole_filter="--gtest_filter=-$(IFS=:; echo "${skip[*]}")"
fi
export whole_filter
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_skip[@]}"
# ctest runs every test in a process of its own. Each test program then runs once more whole, in
# an order shuffled by a printed seed (TEST_SEED=n replays it), as a developer runs it: a test
# that passes only alone leans on state another test leaves behind. Two programs play sound
# against the host's clock and run when nothing else does, as under ctest.
seed="${TEST_SEED:-$RANDOM}"
echo "Whole test programs, shuffled: --gtest_shuffle --gtest_random_seed=$seed"
if [ "${SANITIZE:-0}" = "1" ]; then export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"; fi
whole_log="$(mktemp -d)"
whole_start=$SECONDS
whole_limit=600
# What a whole run's status says beyond its log: the sanitizers' exit code, the time limit, a signal.
status_meaning() {  # status
  case "$1" in
    23) echo "LeakSanitizer's exit code: it found leaks, whatever the tests said" ;;
    66) echo "ThreadSanitizer's exit code: it reported, whatever the tests said" ;;
    124) echo "stopped by the ${whole_limit} s time limit" ;;
    137) echo "killed 10 s after the ${whole_limit} s time limit stopped it" ;;
    *) if [ "$1" -gt 128 ]; then echo "ended by signal $(($1 - 128)) ($(kill -l "$(($1 - 128))" 2>/dev/null || echo '?'))"; fi ;;
  esac
}
run_whole() {  # program, log folder, seed; prints one line, keeps and returns the program's status
  local name status=0 meaning
  name="$(basename "$1")"
  timeout -k 10 "$whole_limit" "$1" --gtest_shuffle --gtest_random_seed="$3" ${whole_filter:+"$whole_filter"} \
    >"$2/$name.log" 2>&1 || status=$?
  echo "$status" >"$2/$name.status"
  meaning="$(status_meaning "$status")"
  if [ "$status" = 0 ]; then echo "whole $name: passed"
  else echo "whole $name: FAILED (status $status${meaning:+: $meaning}, seed $3)"; fi
  return "$status"
}
export whole_limit
export -f run_whole status_meaning
serial='/(test_integration|test_title_console_audio)$'
mapfile -t programs < <(find "$build/tests" -maxdepth 2 -type f -perm -u+x -name 'test_*' ! -name '*.*' | sort)
whole_failed=0
printf '%s\n' "${programs[@]}" | grep -Ev "$serial" |
  xargs -P "$jobs" -I{} bash -c 'run_whole "$@"' _ {} "$whole_log" "$seed" || whole_failed=1
for p in $(printf '%s\n' "${programs[@]}" | grep -E "$serial"); do run_whole "$p" "$whole_log" "$seed" || whole_failed=1; done
# A run that failed says why, even when every test passed: a sanitizer's report after the
# tests, the time limit, a crash at exit.
for log in "$whole_log"/*.log; do
  status="$(cat "${log%.log}.status" 2>/dev/null || echo "unknown")"
  if [ "$status" != 0 ] || ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
    meaning=""
    if [ "$status" != unknown ]; then meaning="$(status_meaning "$status")"; fi
    echo "---- $(basename "$log" .log), run whole with seed $seed: status $status${meaning:+ ($meaning)}"
    grep -m 40 -E '^\[  FAILED  \]|Failure$' "$log" || true
    grep -m 3 -A 24 -E '^WARNING: ThreadSanitizer|^==[0-9]+==ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: ' \
      "$log" || true
    grep -E '^SUMMARY: (ThreadSanitizer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)' "$log" | sort | uniq -c || true
    echo "-- its last lines:"
    tail -n 20 "$log"
  fi
done
rm -rf "$whole_log"
echo "Whole test programs ran in $((SECONDS - whole_start)) s"
if [ -n "$fuzz_build" ]; then ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs"; fi
if [ "$whole_failed" != 0 ]; then
  echo "A test program failed when run whole (seed $seed): replay with TEST_SEED=$seed" >&2
  exit 1
fi
