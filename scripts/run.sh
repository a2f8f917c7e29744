#!/usr/bin/env bash
# Sets up, builds and starts the game host.  Arguments are passed to talvero_zuzaze.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target talvero_zuzaze
exec ./build/talvero_zuzaze "$@"
