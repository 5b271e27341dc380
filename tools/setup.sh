#!/usr/bin/env bash
# Shared by ./run, ./test and ./bench: install what the build needs (Debian 12), then configure
# and build.
#   tools/setup.sh BUILD_DIR [extra cmake args...]            everything: the game, tests,
#                                                             benchmarks, the package and its
#                                                             checkers
#   tools/setup.sh --play BUILD_DIR [extra cmake args...]     only what playing needs: the game
#   tools/setup.sh --package BUILD_DIR [extra cmake args...]  what playing needs and dpkg's tools:
#                                                             the game's Debian package,
#                                                             BUILD_DIR/tabletop-sumo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# Playing: the compiler and Debian's build flags (dpkg-buildflags), the libraries the game links,
# its font and soundfont. (SDL2_image draws the desktop icons, and configuring needs it; nettle
# gives the TURN relay's MD5 and HMAC-SHA1.)
play=(cmake g++ make pkg-config dpkg-dev libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
      libsdl2-image-dev libenet-dev libminiupnpc-dev libnatpmp-dev nettle-dev libfluidsynth-dev
      libx11-dev fonts-unifont timgm6mb-soundfont)
# The package adds what CPack looks at the program with before dpkg-shlibdeps names its libraries.
package=(file)
# Testing adds GoogleTest, Google Benchmark, a display server and its tools for the tests that
# need one, and what checks the Debian package (hardening-check is in devscripts, whose
# recommended packages are a developer's whole tool chest: left out).
test=(libgtest-dev libgmock-dev libbenchmark-dev xvfb man-db desktop-file-utils appstream
      lintian binutils x11-utils git openbox)
test_bare=(devscripts)
# And the router, firewall and STUN server the net-play tests build a small internet of network
# namespaces with. The tests start their own copies inside those namespaces; the packages would
# also make them the machine's services, started now and at every boot, which a desktop has no
# use for (a UPnP daemon and a TURN server open to the network): they are installed without
# starting, and disabled.
servers=(iproute2 nftables miniupnpd miniupnpc coturn)
services=(miniupnpd coturn)

purpose=test
case "${1:-}" in
    --play | --package) purpose=${1#--}; shift ;;
esac

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=0
# The packages named that are not installed yet.
missing() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}
# Installs the packages given after the apt-get options, those that are missing.
apt_install() {
    local options=() p
    while [ "${1:-}" != -- ]; do options+=("$1"); shift; done
    shift
    local wanted
    mapfile -t wanted < <(missing "$@")
    [ ${#wanted[@]} -gt 0 ] || return 0
    echo "Installing: ${wanted[*]}"
    if [ "$updated" = 0 ]; then
        "${sudo_cmd[@]}" apt-get update -qq
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        ${options[@]+"${options[@]}"} "${wanted[@]}"
}

apt_install -- "${play[@]}"
[ "$purpose" = play ] || apt_install -- "${package[@]}"
if [ "$purpose" = test ]; then
    apt_install -- "${test[@]}"
    apt_install --no-install-recommends -- "${test_bare[@]}"
    mapfile -t new_services < <(missing "${services[@]}")
    if [ ${#new_services[@]} -gt 0 ] || [ -n "$(missing "${servers[@]}")" ]; then
        # While apt runs, Debian's policy hook forbids starting any service; the machine's own
        # hook, if it has one, is put back afterwards.
        policy=/usr/sbin/policy-rc.d
        aside=
        if [ -e "$policy" ]; then
            aside=$(mktemp -u "$policy.setup-XXXXXX")
            "${sudo_cmd[@]}" mv "$policy" "$aside"
        fi
        restore_policy() {
            "${sudo_cmd[@]}" rm -f "$policy"
            if [ -n "$aside" ]; then "${sudo_cmd[@]}" mv "$aside" "$policy"; fi
        }
        trap restore_policy EXIT
        printf '#!/bin/sh\n# tools/setup.sh: nothing starts while the test servers are installed.\nexit 101\n' |
            "${sudo_cmd[@]}" tee "$policy" >/dev/null
        "${sudo_cmd[@]}" chmod 755 "$policy"
        apt_install -- "${servers[@]}"
        restore_policy
        trap - EXIT
        # Installing enabled them for the next boot: systemd's links (made even where systemd
        # does not run the machine) and SysV's. Only services this run installed are touched: a
        # machine whose own coturn or miniupnpd was there before keeps it as it was.
        for service in ${new_services[@]+"${new_services[@]}"}; do
            "${sudo_cmd[@]}" deb-systemd-helper disable "$service.service" >/dev/null 2>&1 || true
            "${sudo_cmd[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
        done
    fi
fi

build_dir=$1
shift
case "$purpose" in
    play | package)
        # A fresh folder leaves the tests out; one a developer already set up keeps them, so
        # that ./run between two ./test does not take them away.
        options=()
        [ -f "$build_dir/CMakeCache.txt" ] || options=(-DGAME_TESTS=OFF)
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${options[@]+"${options[@]}"} \
            ${@+"$@"} >/dev/null
        if [ "$purpose" = play ]; then
            cmake --build "$build_dir" -j "$(nproc)" --target Game
        else
            cmake --build "$build_dir" -j "$(nproc)" --target tabletop-sumo package_files
            (cd "$build_dir" && cpack -G DEB)
        fi
        ;;
    test)
        cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=ON ${@+"$@"} >/dev/null
        cmake --build "$build_dir" -j "$(nproc)"
        ;;
esac
