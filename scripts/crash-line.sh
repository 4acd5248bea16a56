#!/usr/bin/env bash
# Names the function and source line (with the functions inlined there) of each offset of a
# crash report in one of the mod's libraries, as built: the unstripped copy of the release
# that crashed (out/symbols/ of its package, or build/bin/ of the same build).
# Usage: crash-line.sh LIBRARY OFFSET...
#   OFFSET: the fault offset from the module's start, in hex ("0x1fa54" or "1fa54"), as a
#   Windows crash report gives it for Tarnfly.core.live.dll (the loaded copy of the core).
# The library is linked for one image base and loaded wherever Windows puts it; its symbols
# and line tables are at that base, so each offset is looked up there: ImageBase + OFFSET.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
lib=$1
shift
tools=i686-w64-mingw32
base=$("$tools-objdump" -p "$lib" | awk '$1 == "ImageBase" { print $2 }')
[ -n "$base" ] || { echo "crash-line: $lib is no PE library" >&2; exit 1; }
"$tools-objdump" -h "$lib" | grep -q '\.debug_line' ||
    { echo "crash-line: $lib is stripped; take the copy from out/symbols/" >&2; exit 1; }
for offset in "$@"; do
    address=$(printf '0x%x' $((0x$base + 0x${offset#0x})))
    echo "$offset = $address (ImageBase 0x$base + offset):"
    # addr2line's own -C does not demangle these names (it drops the underscore that every
    # i686 symbol starts with, and a demangler then finds none); c++filt -n keeps it.
    "$tools-addr2line" -f -i -e "$lib" "$address" | "$tools-c++filt" -n | sed 's/^/    /'
done
