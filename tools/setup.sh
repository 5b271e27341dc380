#!/usr/bin/env bash
# Shared by ./run, ./test and ./bench: install what the build needs (Debian 12), then configure
# and build.
#   tools/setup.sh BUILD_DIR [extra cmake args...]         everything: the game, tests, benchmarks,
#                                                          the package and its checkers
#   tools/setup.sh --play BUILD_DIR [extra cmake args...]  only what playing needs: the game
set -euo pipefail
cd "$(dirname "$0")/.."

# Playing: the compiler, the libraries the game links, its font and soundfont. (SDL2_image draws
# the desktop icons, and configuring needs it.)
play=(cmake g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev
      libenet-dev libminiupnpc-dev libnatpmp-dev libfluidsynth-dev libx11-dev fonts-unifont timgm6mb-soundfont)
# Testing adds GoogleTest, Google Benchmark, a display server and its tools for the tests that
# need one, what builds and checks the Debian package, and the router, firewall and STUN server
# the net-play tests build a small internet of network namespaces with.
test=(libgtest-dev libgmock-dev libbenchmark-dev xvfb dpkg-dev file man-db desktop-file-utils
      appstream lintian binutils x11-utils git openbox iproute2 nftables miniupnpd coturn)

purpose=test
if [ "${1:-}" = --play ]; then
    purpose=play
    shift
fi
packages=("${play[@]}")
[ "$purpose" = play ] || packages+=("${test[@]}")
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
if [ "$purpose" = play ]; then
    # A fresh folder leaves the tests out; one a developer already set up keeps them, so that
    # ./run between two ./test does not take them away.
    options=()
    [ -f "$build_dir/CMakeCache.txt" ] || options=(-DGAME_TESTS=OFF)
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${options[@]+"${options[@]}"} \
        ${@+"$@"} >/dev/null
    cmake --build "$build_dir" -j "$(nproc)" --target Game
else
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=ON ${@+"$@"} >/dev/null
    cmake --build "$build_dir" -j "$(nproc)"
fi
