#!/bin/sh
# Writes the linker script of the stand-in game: GNU ld's default script with section .sa
# placed at 0x401000, ahead of .text, so that the game's code and data get their addresses.
set -eu
ld=$1
out=$2
"$ld" --verbose | sed -n '/^=====/,/^=====/p' | sed '1d;$d' |
    sed 's|^  \.text  *__image_base__.*:$|  .sa 0x401000 : { *(.sa) }\n  .text BLOCK(__section_alignment__) :|' >"$out.tmp"
grep -q '^  \.sa 0x401000' "$out.tmp" || { echo "game-ldscript: .text line not found" >&2; exit 1; }
mv "$out.tmp" "$out"
