#!/usr/bin/env bash
# Puts the mod together as a player unpacks it: OUT/dist/ with the two libraries, stripped,
# and the players' text (Windows line ends), and OUT/Tarnfly-VERSION.zip of the same three
# files. OUT/symbols/ keeps the two libraries as built, with their symbols and line tables, to
# name the places of a crash in this release (docs/releasing.md).
# Usage: package.sh OUT TARNFLY_ASI TARNFLY_CORE_DLL RELEASE_ENV
# RELEASE_ENV is the build's release.env (build/release.env): the version and the strip tool.
set -euo pipefail
out=$1
asi=$2
core=$3
env=$4
text="$(dirname "$0")/../package/Tarnfly.txt"
TARNFLY_VERSION=""
TARNFLY_STRIP=""
# shellcheck source=/dev/null
. "$env"
[ -n "$TARNFLY_VERSION" ] && [ -n "$TARNFLY_STRIP" ] || {
    echo "package: $env names no version or strip tool" >&2
    exit 1
}
# The time the linker wrote into a library's PE header: the word 8 bytes into the header,
# which the word at 0x3C points to.
pe_time() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tu4 -j$((header + 8)) -N4 "$1" | tr -d ' '
}
# Stripped, keeping the build's link time in the header (strip writes the current time unless
# told one): a crash report's time stamp of the module then names the build, as its version
# resource does, and the same build always gives the same file.
strip_into() {
    SOURCE_DATE_EPOCH=$(pe_time "$2") "$TARNFLY_STRIP" -o "$1" "$2"
}

# An older package goes, whatever version it was.
rm -rf "$out/dist" "$out/symbols" "$out"/Tarnfly*.zip
mkdir -p "$out/dist" "$out/symbols"
cp "$asi" "$out/symbols/Tarnfly.asi"
cp "$core" "$out/symbols/Tarnfly.core.dll"
strip_into "$out/dist/Tarnfly.asi" "$asi"
strip_into "$out/dist/Tarnfly.core.dll" "$core"
sed 's/\r*$/\r/' "$text" >"$out/dist/Tarnfly.txt"
(cd "$out/dist" &&
    zip -q -X -9 "../Tarnfly-$TARNFLY_VERSION.zip" Tarnfly.asi Tarnfly.core.dll Tarnfly.txt)
