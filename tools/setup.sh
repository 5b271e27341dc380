#!/usr/bin/env bash
# Shared by ./run, ./test and ./bench: install what the build needs (Debian 12), then configure
# and build. Usage: tools/setup.sh BUILD_DIR [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-unifont
          timgm6mb-soundfont libbox2d-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb
          libsdl2-image-dev dpkg-dev file man-db desktop-file-utils appstream lintian libenet-dev
          libfluidsynth-dev libx11-dev openbox)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

build_dir=$1
shift
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${@+"$@"} >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
