#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks it as Debian's tools and a player
# meet it: its fields and files, its licence and metadata, the same tree from `cmake --install`,
# the hardening of its binary, the validators, and the installed game started with a fresh home
# from / and as its menu entry starts it.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
name=tabletop-sumo
id=org.tabletop_sumo.TabletopSumo

scratch=$(mktemp -d /tmp/package-check-XXXXXX)
game_pid= xvfb_pid=
cleanup() {
    if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# ---- The package and its fields
start=$(date +%s%N)
# Packed under the strictest umask: the package's modes must not depend on it (its listing below;
# check-reproducible.sh compares the bytes under three umasks).
(umask 077 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack"; }
seconds=$((($(date +%s%N) - start) / 1000000))
deb=$(ls "$scratch"/out/${name}_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no ${name}_${version}_*.deb made"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, made in ${seconds} ms"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# The libraries come from dpkg-shlibdeps; the font and the soundfont are named by hand, and
# either of Debian's General MIDI soundfonts plays the tune.
for p in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libstdc++6 fonts-unifont \
    "timgm6mb-soundfont | fluid-soundfont-gm"; do
    tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/ *\([^)]*\)//g' | grep -qxF "$p" ||
        fail "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "Tabletop Sumo developers <tabletop-sumo@users.noreply.github.com>" ] ||
    fail "maintainer: $maintainer"

# ---- Its files
root=$scratch/root
dpkg -x "$deb" "$root"
# Every folder 0755, every file 0644 but the program 0755, all root's: a folder of the umask's
# 0700 keeps every player out of the game's data; 0775 lets a group change it.
odd=$(dpkg-deb -c "$deb" | awk -v program="./usr/games/$name" '
    { want = $1 ~ /^d/ ? "drwxr-xr-x" : $6 == program ? "-rwxr-xr-x" : "-rw-r--r--" }
    $1 != want || $2 != "root/root"')
[ -z "$odd" ] || fail "modes other than 0755 folders, 0644 files and a 0755 program:
$odd"
for f in usr/games/$name usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/man/man6/$name.6.gz usr/share/doc/$name/copyright usr/share/doc/$name/changelog.gz; do
    [ -f "$root/$f" ] || fail "$f is not in the package"
done
for size in 32 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$name.png
    file -b "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "no $size x $size icon with transparency: $(file -b "$icon" 2>&1)"
done
diff -r "$source/Resource" "$root/usr/share/$name/Resource" || fail "Resource/ differs"
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
grep -q "^Exec=$name$" "$desktop" || fail "menu entry runs another program"
# Net play from the menu, where there is no command line: host, or join by a typed code.
for action in "Host:--host" "Join:--join"; do
    grep -A3 "^\[Desktop Action ${action%%:*}\]" "$desktop" | grep -qx "Exec=$name ${action#*:}" ||
        fail "menu entry lacks the action ${action%%:*}"
done
# The menu starts the game in its data folder, and knows its window by the class X gives it.
grep -qx "Path=/usr/share/$name" "$desktop" || fail "menu entry starts elsewhere: $(grep Path "$desktop")"
grep -qx "StartupWMClass=$name" "$desktop" || fail "menu entry expects another window class"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo names another release"
zcat "$root/usr/share/doc/$name/changelog.gz" | head -1 | grep -qF "$name ($version)" ||
    fail "the changelog's latest entry is not $version"
for line in '<project_license>MIT</project_license>' '<metadata_license>MIT</metadata_license>' \
    '<url type="homepage">https://github.com/tabletop-sumo/tabletop-sumo#readme</url>' \
    '<update_contact>tabletop-sumo@users.noreply.github.com</update_contact>'; do
    grep -qF "$line" "$metainfo" || fail "metainfo lacks $line"
done
# Every screenshot the metainfo shows is one tools/screenshots took and the repository holds.
shots=$(grep -oE '<image[^>]*>[^<]+</image>' "$metainfo" | sed -E 's/<[^>]*>//g')
[ "$(wc -l <<<"$shots")" -ge 4 ] || fail "metainfo shows fewer than 4 screenshots"
for url in $shots; do
    case "$url" in
    https://raw.githubusercontent.com/tabletop-sumo/tabletop-sumo/main/packaging/screenshots/*) ;;
    *) fail "screenshot outside the repository: $url" ;;
    esac
    file -b "$source/packaging/screenshots/${url##*/}" | grep -q "PNG image data, 640 x 480" ||
        fail "${url##*/} is no 640 x 480 picture in packaging/screenshots"
done

# ---- The licence: MIT, in the source, the package's machine-readable copyright and the README.
head -1 "$source/LICENSE" | grep -qx "MIT License" || fail "LICENSE is not the MIT licence"
grep -qx "Copyright (c) 2026 Tabletop Sumo developers" "$source/LICENSE" ||
    fail "LICENSE names another holder"
grep -qiE "^(This game is )?licensed MIT|MIT licence|MIT license" "$source/README.md" ||
    fail "the README does not name the licence"
copyright=$root/usr/share/doc/$name/copyright
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "copyright is not in Debian's machine-readable format"
# Paragraphs are split by blank lines: one for every file, and the licence's text.
awk -v RS= '/^Files: \*\n/ && /\nCopyright: 2026 Tabletop Sumo developers\n/ && /\nLicense: MIT\n/ {f = 1}
    /^License: MIT\n Permission is hereby granted/ {l = 1} END {exit !(f && l)}' "$copyright" ||
    fail "copyright lacks a Files: * paragraph under MIT, or the MIT licence's text"

# `cmake --install` lays out the same tree, byte for byte once stripped; under another prefix
# the menu entry starts the game in that prefix's data folder.
DESTDIR=$scratch/installed cmake --install "$build" --prefix /usr --strip >/dev/null
diff -r "$root/usr" "$scratch/installed/usr" || fail "cmake --install gives another tree"
cmake --install "$build" --prefix "$scratch/opt" >/dev/null
grep -qxF "Path=$scratch/opt/share/$name" "$scratch/opt/share/applications/$id.desktop" ||
    fail "under another prefix the menu entry starts the game elsewhere"

# ---- Hardened as Debian builds its packages: Debian's own checker (position-independent, stack
# protector, checked buffer functions, read-only relocations bound at start-up, control-flow
# protection) must pass.
exe=$root/usr/games/$name
hardening-check "$exe" >"$scratch/hardening.txt" 2>&1 ||
    { cat "$scratch/hardening.txt"; fail "hardening-check"; }
cat "$scratch/hardening.txt"
# It reports stack clash probes only when it sees a variable-sized frame's loop: a function with
# more than a page of locals probes every page it takes (-fstack-clash-protection).
objdump -d --no-show-raw-insn "$exe" >"$scratch/code.txt"
grep -qE 'orq? +[$]0x0,\(%rsp\)' "$scratch/code.txt" ||
    fail "no stack clash probe (-fstack-clash-protection)"
if readelf -SW "$exe" | grep -qF " .comment "; then fail "the compilers' .comment section is left"; fi

# ---- Debian's and the desktops' checkers: errors fail, the rest is shown.
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 || status=$?
grep -v "running with root privileges" "$scratch/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"

# ---- The installed game, as a user who just installed it
home=$scratch/home
mkdir -p "$home"
run_as=()
chmod 755 "$scratch"
if [ "$(id -u)" -eq 0 ]; then
    # Root may write anywhere; play as a user, to whom the installed folders are read-only.
    chown -R nobody:nogroup "$home"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod -R a-w "$root"
# Started from /, as a menu entry does: the game finds its data beside its own folder.
start_dir=/
as_user=("${run_as[@]}" env -i HOME="$home" PATH=/usr/bin:/bin SDL_VIDEODRIVER=offscreen
    SDL_AUDIODRIVER=dummy)
game() { (cd "$start_dir" && exec "${as_user[@]}" "$@"); }

[ "$(game "$exe" --version)" = "$name $version" ] || fail "--version: $(game "$exe" --version)"
help=$(game "$exe" --help)
grep -qF "$home/.config/$name/Game.ini" <<<"$help" || fail "--help does not name the settings file"
grep -qF "$home/.local/state/$name/Log.txt" <<<"$help" || fail "--help does not name the log"
# The manual names every option the game knows.
manual=$(MANWIDTH=100 man -P cat -l "$root/usr/share/man/man6/$name.6.gz" 2>&1)
for option in $(grep -oE '^ +(-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+'); do
    grep -qF -- "$option" <<<"$manual" || fail "the manual lacks $option"
done

# Settings asking for the log, where an installed game looks for them; the game must read them,
# reach the title and write its log into the state folder.
game mkdir -p "$home/.config/$name"
printf '[Debug]\nLog=1\n' | game tee "$home/.config/$name/Game.ini" >/dev/null
log=$home/.local/state/$name/Log.txt
# Starts the installed game in folder $1 with the variables given after it, runs it to its title,
# calls $at_title there and ends it as a desktop's logout does.
at_title=true
play_to_title() {
    local dir=$1
    shift
    game rm -f "$log"
    # exec, so that $! is the game itself.
    (cd "$dir" && exec "${as_user[@]}" "$@" "$exe") >"$scratch/game.out" 2>&1 &
    game_pid=$!
    for _ in $(seq 300); do
        grep -qs "scene Scene::Title" "$log" && break
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -qs "scene Scene::Title" "$log" ||
        fail "no title within 30 s from $dir; log: $(cat "$log" 2>&1); output: $(cat "$scratch/game.out")"
    "$at_title"
    kill -TERM "$game_pid"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=
    [ "$status" -eq 0 ] || fail "the game ended with $status after SIGTERM"
}
play_to_title "$start_dir"
[ "$(ls "$root/usr/games")" = "$name" ] || fail "files appeared beside the executable"
echo "installed game reached the title; its log is in ~/.local/state/$name"

# As the menu entry starts it: in the folder its Path= names, on an X display, where the desktop
# tells the game's window by its class (SDL names it after the executable): StartupWMClass= must
# be that class.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
display=:$(cat "$scratch/display")
window_class() {
    # The top-level windows as ("name" "class"); the game's is the one named like its title.
    xwininfo -display "$display" -root -children >"$scratch/windows.txt"
    class=$(sed -nE 's/.*\("[^"]*" "([^"]*)"\).*/\1/p' "$scratch/windows.txt" | head -1)
}
at_title=window_class
play_to_title "$root$(sed -n 's/^Path=//p' "$desktop")" DISPLAY="$display" SDL_VIDEODRIVER=x11
kill "$xvfb_pid"
xvfb_pid=
[ "$class" = "$(sed -n 's/^StartupWMClass=//p' "$desktop")" ] ||
    fail "the window's class is '$class', the menu entry expects another: $(cat "$scratch/windows.txt")"
echo "started as the menu does, in $(sed -n 's/^Path=//p' "$desktop"); its window's class is $class"
echo "package checks passed"
