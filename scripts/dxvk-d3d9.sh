#!/usr/bin/env bash
# Puts DXVK's 32-bit d3d9.dll (Direct3D 9 on Vulkan, the one most Linux and Steam Deck players
# run old games through) into the folder given (build/dxvk by default) as d3d9.dll, where the
# tests find it: a game folder that holds it gets DXVK instead of Wine's own Direct3D 9
# (scripts/wine-run.sh.in). Always the same file: Debian trixie's dxvk-wine32 of the version
# pinned below, whose unpacked DLL must have the SHA-256 below. Does nothing when the folder
# already holds that file.
#
# The package comes through an apt configuration of its own (a binary entry for trixie's i386
# packages on the mirror of the machine's own sources, its own lists and cache); it is only
# downloaded, verified by apt against the signed Release, and unpacked: nothing of trixie is
# installed and the machine's apt configuration stays as it is. The Vulkan driver it runs on
# (Mesa's software lavapipe and the Vulkan loader, 32-bit, from the machine's own suite) is
# installed by scripts/setup.sh. Fails with a message, and keeps the work folder for a look,
# when anything goes wrong.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/dxvk}")"

# DXVK 2.6. A newer package changes the file under the tests: a new pin needs its hash too.
version="2.6+ds-1"
sha256="e49bb83311903b60114022f4762b28e2ecb7cfb769fd422c6b423c0a86c89f00"
member="usr/lib/dxvk/wine32/d3d9.dll.so" # Debian names the PE DLLs *.dll.so

if [ -f "$out/d3d9.dll" ] && [ "$(sha256sum <"$out/d3d9.dll" | cut -c1-64)" = "$sha256" ]; then
    exit 0
fi

fail() {
    echo "dxvk-d3d9: $*" >&2
    exit 1
}
for tool in apt-get apt-cache dpkg-deb sha256sum; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

mkdir -p "$out"
work="$out/work"
rm -rf "$work"
mkdir -p "$work"
log="$work/log.txt"
echo "dxvk-d3d9: unpacking dxvk-wine32 $version's d3d9.dll into $out"

# A private apt configuration for trixie.
source "$root/scripts/trixie-apt.sh"
trixie_apt "$work" deb i386
cd "$work"
apt-cache "${apt_options[@]}" policy dxvk-wine32:i386 >>"$log" 2>&1
if ! apt-cache "${apt_options[@]}" madison dxvk-wine32:i386 2>>"$log" |
    awk -F'|' '{ gsub(/ /, "", $2); print $2 }' | grep -qxF "$version"; then
    fail "the mirror $mirror no longer has dxvk-wine32 $version in trixie (it has:" \
        "$(apt-cache "${apt_options[@]}" madison dxvk-wine32:i386 2>/dev/null |
            awk -F'|' '{ gsub(/ /, "", $2); printf "%s ", $2 }')); pin the version it has in" \
        "$0 with the SHA-256 of its $member"
fi
apt-get "${apt_options[@]}" download "dxvk-wine32:i386=$version" >>"$log" 2>&1 ||
    fail "cannot download dxvk-wine32 $version (see $log)"
debs=(dxvk-wine32_*_i386.deb)
[ -f "${debs[0]}" ] || fail "apt-get download left no dxvk-wine32_*_i386.deb"
dpkg-deb -x "${debs[0]}" unpacked >>"$log" 2>&1 || fail "cannot unpack ${debs[0]} (see $log)"
[ -f "unpacked/$member" ] || fail "${debs[0]} holds no $member"
got="$(sha256sum <"unpacked/$member" | cut -c1-64)"
[ "$got" = "$sha256" ] ||
    fail "the $member of dxvk-wine32 $version has the SHA-256 $got, not the pinned $sha256"

mv "unpacked/$member" "$out/d3d9.dll"
cd "$out"
rm -rf "$work"
echo "dxvk-d3d9: $out/d3d9.dll (DXVK of dxvk-wine32 $version, $(stat -c %s d3d9.dll) bytes)"
