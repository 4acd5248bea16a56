#!/usr/bin/env bash
# The players' package: exactly the two libraries as built and the text, in the folder and in
# the zip; the text has Windows line ends, and every log line it explains is one the mod
# writes (its words up to the first placeholder are found in the sources).
set -euo pipefail
src=$1
asi=$2
core=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$src/scripts/package.sh" "$work" "$asi" "$core"
status=0
fail() { echo "FAIL: $*"; status=1; }

[ "$(cd "$work/dist" && ls | sort | tr '\n' ' ')" = "Tarnfly.asi Tarnfly.core.dll Tarnfly.txt " ] ||
    fail "out/dist holds $(ls "$work/dist")"
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q ../Tarnfly.zip)
for f in Tarnfly.asi Tarnfly.core.dll Tarnfly.txt; do
    cmp -s "$work/dist/$f" "$work/unzipped/$f" || fail "$f differs in the zip"
done
[ "$(ls "$work/unzipped" | wc -l)" = 3 ] || fail "the zip holds $(ls "$work/unzipped")"
cmp -s "$asi" "$work/dist/Tarnfly.asi" || fail "Tarnfly.asi is not the built one"
cmp -s "$core" "$work/dist/Tarnfly.core.dll" || fail "Tarnfly.core.dll is not the built one"

text="$work/dist/Tarnfly.txt"
lines=$(wc -l <"$text")
crlf=$(grep -c $'\r$' "$text" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$crlf of $lines lines end in CR LF"

# The explained lines: in the section of common lines, the unindented ones (several joined by
# "  /  ", or one to a line). Cut at the placeholders (N, NN, XXXXXXXX, ..., numbers, a quoted
# name) and at parentheses and semicolons, every piece of eight characters or more must
# appear in the mod's sources.
checked=0
while IFS= read -r entry; do
    checked=$((checked + 1))
    while IFS= read -r piece; do
        piece=$(printf '%s' "$piece" | sed -E 's/^ +//; s/ +$//')
        [ ${#piece} -ge 8 ] || continue
        grep -rqF -- "$piece" "$src/loader" "$src/core" "$src/common" ||
            fail "\"$piece\" (of \"$entry\") is in no line the mod writes"
    done < <(printf '%s\n' "$entry" |
        sed -E "s/XXXXXXXX|\.\.\.|\b[0-9]+\b|\bNN?\b|'[a-z]+'|[();]|  \/  /\n/g")
done < <(tr -d '\r' <"$text" | sed -n '/^Common lines/,$p' | sed '1,2d' | grep -E '^[^ ]' || true)
[ "$checked" -ge 10 ] || fail "only $checked explained lines found"
echo "checked $checked explained lines"
exit $status
