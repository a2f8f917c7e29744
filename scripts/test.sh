#!/usr/bin/env bash
# Sets up, builds and runs every test.  SANITIZE=1 builds with AddressSanitizer and UBSan.
# Both builds treat compiler warnings as errors.
# The fuzz targets are built with clang in a folder of their own and run once over their seed
# corpora (scripts/fuzz.sh runs them for longer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build
fuzz_build=build-fuzz
extra=(-DZUZAZE_WERROR=ON)
if [ "${SANITIZE:-0}" = "1" ]; then build=build-asan; fuzz_build=build-fuzz-asan; extra+=(-DZUZAZE_SANITIZE=ON); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUZAZE_FUZZ=ON \
  "${extra[@]}" >/dev/null
cmake --build "$fuzz_build" --target fuzz_targets
jobs="$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs"
