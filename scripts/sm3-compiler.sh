#!/usr/bin/env bash
# Builds the shader model 3 HLSL compiler of the tests once per machine: vkd3d-shader 1.14, as
# bundled in the source of Debian's Wine 10 package (suite trixie), with
# testbed/compiler/vkd3d-texldl.patch, cross-built as the 32-bit Windows DLL vkd3dsh.dll into
# the folder given (build/sm3 by default), where the build trees find it. Does nothing when that
# folder holds a vkd3dsh.dll built by this script and patch.
#
# The source comes through an apt configuration of its own (a source-only entry for trixie on
# the mirror of the machine's own sources, its own lists and cache), so the machine's apt
# configuration and packages stay as they are. Needs apt-get, bison, flex, xz and mingw-w64.
# Fails with a message, and keeps the work folder for a look, when anything goes wrong.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/sm3}")"
patch_file="$root/testbed/compiler/vkd3d-texldl.patch"
stamp="$(cat "$0" "$patch_file" | sha256sum | cut -c1-16)"

if [ -f "$out/vkd3dsh.dll" ] && [ "$(cat "$out/vkd3dsh.stamp" 2>/dev/null)" = "$stamp" ]; then
    exit 0
fi

fail() {
    echo "sm3-compiler: $*" >&2
    exit 1
}
cc=i686-w64-mingw32-gcc-posix
for tool in apt-get bison flex xz patch sha256sum "$cc"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

work="$out/work"
rm -rf "$work"
mkdir -p "$work"
log="$work/log.txt"
trap 'echo "sm3-compiler: failed; the last lines of $log:" >&2; tail -n 20 "$log" >&2' ERR
echo "sm3-compiler: building vkd3dsh.dll into $out"

# A private apt configuration for trixie.
source "$root/scripts/trixie-apt.sh"
trixie_apt "$work" deb-src
cd "$work"
apt-get "${apt_options[@]}" source --download-only --tar-only wine/trixie >>"$log" 2>&1 ||
    fail "cannot download the source of wine/trixie (see $log)"
tarballs=(wine_*.orig.tar.xz)
[ -f "${tarballs[0]}" ] || fail "the source of wine/trixie has no wine_*.orig.tar.xz"
tarball="${tarballs[0]}"
tar -xJf "$tarball" --wildcards '*/libs/vkd3d/*' '*/include/wine/list.h' '*/include/wine/rbtree.h'
tops=(*/libs/vkd3d)
top="${tops[0]%%/*}"
vkd3d="$work/$top/libs/vkd3d"
[ -f "$vkd3d/config.h" ] || fail "$tarball holds no libs/vkd3d"
shader="$vkd3d/libs/vkd3d-shader"
grep -q '"vkd3d 1.14"' "$vkd3d/config.h" ||
    fail "$tarball bundles $(sed -n 's/.*PACKAGE_STRING "\(.*\)"/\1/p' "$vkd3d/config.h"), not vkd3d 1.14"
patch -d "$vkd3d" -p1 <"$patch_file" >>"$log" 2>&1 || fail "the patch does not apply (see $log)"

# The parsers, Wine's list headers, the library's debug variable, and the exports: every
# function vkd3d_shader.h declares.
gen="$work/gen"
mkdir -p "$gen/wine"
cp "$work/$top/include/wine/list.h" "$work/$top/include/wine/rbtree.h" "$gen/wine/"
for parser in hlsl preproc; do
    bison -Wno-other -o "$gen/$parser.tab.c" --defines="$gen/$parser.tab.h" "$shader/$parser.y" \
        >>"$log" 2>&1
    flex -o "$gen/$parser.yy.c" "$shader/$parser.l" >>"$log" 2>&1
done
printf '#include "vkd3d_common.h"\nVKD3D_DEBUG_ENV_NAME("VKD3D_SHADER_DEBUG");\n' >"$gen/debug_env.c"
{
    echo "LIBRARY vkd3dsh.dll"
    echo "EXPORTS"
    sed -n 's/^VKD3D_SHADER_API.*[^a-z0-9_]\(vkd3d_shader_[a-z0-9_]*\)(.*/    \1/p' \
        "$vkd3d/include/vkd3d_shader.h" | sort -u
} >"$gen/vkd3dsh.def"
grep -q vkd3d_shader_compile "$gen/vkd3dsh.def" || fail "no exports found in vkd3d_shader.h"

# Compiled side by side. The library's own warnings are not ours to fix; mingw's d3dx9math.inl
# does not compile with the NONAMELESSUNION that vkd3d defines, and only d3dx9shader.h's enums
# are needed from it.
sources=("$gen/debug_env.c" "$gen/hlsl.tab.c" "$gen/hlsl.yy.c" "$gen/preproc.tab.c"
         "$gen/preproc.yy.c")
for f in debug error memory utf8; do sources+=("$vkd3d/libs/vkd3d-common/$f.c"); done
for f in checksum d3d_asm d3dbc dxbc dxil fx glsl hlsl hlsl_codegen hlsl_constant_ops ir msl \
         spirv tpf vkd3d_shader_main; do
    sources+=("$shader/$f.c")
done
cflags=(-O2 -std=gnu99 -w -DLIBVKD3D_SHADER_SOURCE -D__D3DX9MATH_INL__ -I"$vkd3d"
        -I"$vkd3d/include" -I"$vkd3d/include/private" -I"$shader" -I"$gen")
obj="$work/obj"
mkdir -p "$obj"
pids=()
for f in "${sources[@]}"; do
    "$cc" "${cflags[@]}" -c "$f" -o "$obj/$(basename "$f" .c).o" >>"$log" 2>&1 &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" = 0 ] || fail "compiling vkd3d-shader failed (see $log)"
"$cc" -shared -s -o "$work/vkd3dsh.dll" "$obj"/*.o "$gen/vkd3dsh.def" -static -lm \
    -Wl,--no-insert-timestamp >>"$log" 2>&1 || fail "linking vkd3dsh.dll failed (see $log)"

mv "$work/vkd3dsh.dll" "$out/vkd3dsh.dll"
echo "$stamp" >"$out/vkd3dsh.stamp"
cd "$out"
rm -rf "$work"
echo "sm3-compiler: $out/vkd3dsh.dll ($(stat -c %s "$out/vkd3dsh.dll") bytes)"
