#!/usr/bin/env bash
# Installs, from Debian packages, what the build and the tests need. Idempotent and quiet
# when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libssl-dev libcurl4-openssl-dev
  glslang-tools
  libegl-dev libopengl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  zlib1g-dev
  qt6-base-dev
  clang clang-14 libclang-rt-14-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
