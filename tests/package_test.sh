#!/usr/bin/env bash
# The players' package: exactly the two libraries, stripped from the built ones, and the text,
# in the folder and in the zip named with the project's version (an older zip gone); the built
# libraries kept with their symbols beside them; both libraries' version resources as Windows
# reads them; the text has Windows line ends, and every log line it explains is one the mod
# writes (its words up to the first placeholder are found in the sources).
# Usage: package_test.sh SOURCE_DIR BUILD_DIR TARNFLY_ASI TARNFLY_CORE_DLL
set -euo pipefail
src=$1
build=$2
asi=$3
core=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# The version as the project states it, and the build's number and revision.
version=$(sed -nE 's/^project\(Tarnfly VERSION ([0-9]+\.[0-9]+\.[0-9]+) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "FAIL: no version in project() of CMakeLists.txt"; exit 1; }
# shellcheck source=/dev/null
. "$build/release.env"
[ "$TARNFLY_VERSION" = "$version" ] || fail "release.env names version $TARNFLY_VERSION"
echo "$TARNFLY_BUILD_NUMBER" | grep -Eqx '[0-9]+' || fail "build number '$TARNFLY_BUILD_NUMBER'"

# Packages of older versions lie about; packaging leaves only this one.
touch "$work/Tarnfly.zip" "$work/Tarnfly-0.9.0.zip"
bash "$src/scripts/package.sh" "$work" "$asi" "$core" "$build/release.env"
[ "$(cd "$work" && ls Tarnfly*.zip)" = "Tarnfly-$version.zip" ] ||
    fail "the zips are $(cd "$work" && ls Tarnfly*.zip | tr '\n' ' ')"

[ "$(cd "$work/dist" && ls | sort | tr '\n' ' ')" = "Tarnfly.asi Tarnfly.core.dll Tarnfly.txt " ] ||
    fail "out/dist holds $(ls "$work/dist")"
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "../Tarnfly-$version.zip") || {
    echo "FAIL: no Tarnfly-$version.zip to unpack"
    exit 1
}
for f in Tarnfly.asi Tarnfly.core.dll Tarnfly.txt; do
    cmp -s "$work/dist/$f" "$work/unzipped/$f" || fail "$f differs in the zip"
done
[ "$(ls "$work/unzipped" | wc -l)" = 3 ] || fail "the zip holds $(ls "$work/unzipped")"

# The libraries are the built ones stripped, the link time kept in the header; the built ones
# themselves lie in symbols/.
pe_time() {
    local header
    header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tu4 -j$((header + 8)) -N4 "$1" | tr -d ' '
}
mkdir "$work/stripped"
for pair in "Tarnfly.asi:$asi" "Tarnfly.core.dll:$core"; do
    name=${pair%%:*}
    built=${pair#*:}
    SOURCE_DATE_EPOCH=$(pe_time "$built") "$TARNFLY_STRIP" -o "$work/stripped/$name" "$built"
    cmp -s "$work/stripped/$name" "$work/dist/$name" || fail "$name is not the built one stripped"
    [ "$(pe_time "$work/dist/$name")" = "$(pe_time "$built")" ] ||
        fail "$name has another link time than the built one"
    if "$TARNFLY_OBJDUMP" -h "$work/dist/$name" | grep -q '\.debug_'; then
        fail "$name keeps debug sections"
    fi
    cmp -s "$built" "$work/symbols/$name" || fail "symbols/$name is not the built one"
done

# The kept copies name the place of an offset in the loaded module, as a crash report gives
# it: the offset of an export from the image base leads to its function in its source file.
for pair in "Tarnfly.asi:tarnfly_libryx_log:loader/loader.cpp" \
    "Tarnfly.core.dll:tarnfly_core_tick:core/core.cpp"; do
    IFS=: read -r name function file <<<"$pair"
    lib="$work/symbols/$name"
    at=$("$TARNFLY_NM" "$lib" | awk -v f="_$function" '$3 == f { print $1 }')
    base=$("$TARNFLY_OBJDUMP" -p "$lib" | awk '$1 == "ImageBase" { print $2 }')
    named=$(bash "$src/scripts/crash-line.sh" "$lib" "$(printf '%x' $((0x$at - 0x$base)))" 2>&1) ||
        true
    grep -qx "    $function" <<<"$named" && grep -q "^    $file:[0-9]" <<<"$named" ||
        fail "$name: the offset of $function names: $named"
done

# The version resources, as Explorer's properties read them.
info=$("$build/wine-run.sh" "$build/bin/version_info.exe" "Z:$work/dist/Tarnfly.asi" \
    "Z:$work/dist/Tarnfly.core.dll" | tr -d '\r') || fail "version_info: $info"
for name in Tarnfly.asi Tarnfly.core.dll; do
    # The lines after the file's own name, up to the next file's.
    got=$(printf '%s\n' "$info" |
        awk -v f="/dist/$name" '/^Z:/ { on = substr($0, length($0) - length(f) + 1) == f; next } on')
    missing=""
    for want in "FILEVERSION=$version.$TARNFLY_BUILD_NUMBER" \
        "PRODUCTVERSION=$version.$TARNFLY_BUILD_NUMBER" "ProductName=Tarnfly" \
        "ProductVersion=$version" "FileVersion=$version.$TARNFLY_BUILD_NUMBER" \
        "OriginalFilename=$name" \
        "Comments=Tarnfly $version build $TARNFLY_BUILD_NUMBER ($TARNFLY_REVISION)" \
        "Commit=$TARNFLY_REVISION"; do
        printf '%s\n' "$got" | grep -qxF -- "$want" || missing="$missing \"$want\""
    done
    printf '%s\n' "$got" | grep -Eq '^FileDescription=Tarnfly .{8,}' || missing="$missing a description"
    [ -z "$missing" ] || fail "$name's version resource lacks$missing; it reads: $got"
done
descriptions=$(printf '%s\n' "$info" | { grep '^FileDescription=' || true; } | sort -u | wc -l)
[ "$descriptions" = 2 ] || fail "the loader and the core share a description"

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
