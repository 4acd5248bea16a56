#!/bin/sh
# Fails when a library imports anything but Windows system DLLs.
set -eu
objdump=$1
shift
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|WINMM|msvcrt|ntdll)\.dll$'
status=0
for f in "$@"; do
    dlls=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "$f: no imports found"; status=1; }
    for d in $dlls; do
        if echo "$d" | grep -Eiq "$allowed"; then
            echo "$f: $d"
        else
            echo "$f: imports $d, not a system DLL"
            status=1
        fi
    done
done
exit $status
