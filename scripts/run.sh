#!/usr/bin/env bash
# Sets up, builds the four programs (the game host, the settings application and the two console
# tools) and starts the game host in the folder it is started from (so `game_files` beside the
# user is found).  Arguments are passed to talvero_zuzaze.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bash "$repo/scripts/setup.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" --target talvero_zuzaze config talvero_import texture_fetch
exec "$repo/build/talvero_zuzaze" "$@"
