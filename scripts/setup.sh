#!/usr/bin/env bash
# Installs, from Debian packages, what the build and the tests need. Idempotent and quiet when
# everything is already present; otherwise it names what it installs and why, and shows apt's
# own progress lines (a first set-up downloads some hundreds of MB and can take minutes).
set -euo pipefail

# What each group of packages is for, then its packages.
groups=(
  "compilers and build tools|build-essential cmake ninja-build pkg-config clang clang-14 libclang-rt-14-dev"
  "the tests and benchmarks|libgtest-dev libgmock-dev libbenchmark-dev"
  "the game window, pads and sound (SDL2)|libsdl2-dev"
  "the texture-pack download (HTTPS, SHA-256)|libssl-dev libcurl4-openssl-dev"
  "the shader checks of the tests|glslang-tools"
  "drawing through OpenGL and EGL (Mesa)|libegl-dev libopengl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri"
  "the texture-pack tests (zlib)|zlib1g-dev"
  "the settings application (Qt 6)|qt6-base-dev"
  "the overlays' text (FreeType and fonts)|libfreetype-dev fonts-dejavu-core fonts-dejavu-extra"
  "movies (FFmpeg)|libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
report=()
for group in "${groups[@]}"; do
  purpose="${group%%|*}"
  group_missing=()
  for p in ${group#*|}; do
    if ! installed "$p"; then group_missing+=("$p"); fi
  done
  if [ ${#group_missing[@]} -gt 0 ]; then
    missing+=("${group_missing[@]}")
    report+=("  for ${purpose}: ${group_missing[*]}")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

echo "setup: installing ${#missing[@]} Debian package(s) with apt-get:"
printf '%s\n' "${report[@]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
  echo "setup: apt-get runs through sudo, which may ask for your password."
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: [1/2] updating the package lists"
"${sudo_cmd[@]}" apt-get update
echo "setup: [2/2] downloading and installing (apt-get lists each package as it goes)"
progress=()
if [ -t 1 ]; then progress=(-o Dpkg::Progress-Fancy=1); fi  # a percentage bar on a terminal
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${progress[@]}" "${missing[@]}"
echo "setup: done"
