#!/usr/bin/env bash
# The same source gives the same package, byte for byte, wherever it is built and whatever the
# umask of whoever packs it: the source is copied to another folder, only what the package holds
# is built there, and both builds' packages are made without SOURCE_DATE_EPOCH (so the
# changelog's date is used) and compared; so are this build's packed under umasks 077 and 002.
# Usage: check-reproducible.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
unset SOURCE_DATE_EPOCH

scratch=$(mktemp -d /tmp/reproducible-check-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# What the repository holds, as it is in the working tree (committed or not), without builds.
copy=$scratch/elsewhere/tabletop-sumo
mkdir -p "$copy"
git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && xargs -0 cp --parents -t "$copy" 2>/dev/null) ||
    fail "cannot copy the source (is $source a git checkout?)"
cmake -S "$copy" -B "$copy/out" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF >/dev/null
cmake --build "$copy/out" -j "$(nproc)" --target tabletop-sumo package_files >/dev/null

pack() { cpack -G DEB --config "$1/CPackConfig.cmake" -B "$scratch/$2" >"$scratch/$2.log" 2>&1 ||
    { cat "$scratch/$2.log"; fail "cpack in $1"; }; ls "$scratch/$2"/*.deb; }
here=$(umask 022 && pack "$build" here)
for other in "$copy/out there 022" "$build strict 077" "$build group 002"; do
    read -r dir label mask <<<"$other"
    there=$(umask "$mask" && pack "$dir" "$label")
    cmp "$here" "$there" && continue
    # Say what differs: the archives' listings (dates, owners), then the files themselves.
    for deb in "$here" "$there"; do
        mkdir -p "$deb.x" && dpkg-deb -R "$deb" "$deb.x"
        dpkg-deb -c "$deb" >"$deb.list"
    done
    diff "$here.list" "$there.list" || true
    diff -r "$here.x" "$there.x" || true
    ar tv "$here" && ar tv "$there"
    fail "the package made in $build under umask 022 and in $dir under umask $mask differ"
done
echo "the package built in $build and in $copy, packed under umasks 022, 077 and 002, is the same:"
echo "  sha256 $(sha256sum <"$here" | cut -d' ' -f1)"
# And its dates are the changelog's.
changelog_date=$(date -u -d "$(sed -nE '0,/^ -- .*>  (.*)$/s//\1/p' "$source/packaging/changelog")" '+%Y-%m-%d %H:%M')
listing=$(TZ=UTC dpkg-deb -c "$here")
if grep -vqF "$changelog_date" <<<"$listing"; then fail "not all dated $changelog_date: $listing"; fi
echo "every file is dated $changelog_date, the changelog's latest entry"
