#!/usr/bin/env bash
# Puts the mod together as a player unpacks it: OUT/dist/ with the two libraries and the
# players' text (Windows line ends), and OUT/Tarnfly.zip of the same three files.
# Usage: package.sh OUT TARNFLY_ASI TARNFLY_CORE_DLL
set -euo pipefail
out=$1
asi=$2
core=$3
text="$(dirname "$0")/../package/Tarnfly.txt"
rm -rf "$out/dist" "$out/Tarnfly.zip"
mkdir -p "$out/dist"
cp "$asi" "$out/dist/Tarnfly.asi"
cp "$core" "$out/dist/Tarnfly.core.dll"
sed 's/\r*$/\r/' "$text" >"$out/dist/Tarnfly.txt"
(cd "$out/dist" && zip -q -X -9 ../Tarnfly.zip Tarnfly.asi Tarnfly.core.dll Tarnfly.txt)
