#!/bin/sh
# Fails when the loader links any of the C++ runtime (libstdc++, the unwinder, the threads
# library): each such archive member its link map lists, with the reference that brought it in.
set -eu
map=$1
[ -s "$map" ] || { echo "$map: no link map"; exit 1; }
pulled=$(sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
    grep -E -A1 '(libstdc\+\+|libsupc\+\+|libgcc_eh|libpthread|libwinpthread)\.a\(' || true)
if [ -n "$pulled" ]; then
    echo "the loader links the C++ runtime:"
    echo "$pulled"
    exit 1
fi
echo "$map: no C++ runtime"
