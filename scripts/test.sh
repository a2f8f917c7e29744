#!/usr/bin/env bash
# Sets up, builds and runs every test.  SANITIZE=1 builds with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build
extra=()
if [ "${SANITIZE:-0}" = "1" ]; then build=build-asan; extra+=(-DZUZAZE_SANITIZE=ON); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
