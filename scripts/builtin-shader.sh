#!/bin/sh
# Compiles one of the video feed's shaders into the byte code the core carries as its built-in
# set, with the tests' compiler (hlslc.exe over our d3dcompiler_47.dll and vkd3dsh.dll) under
# Wine, as the core compiles it at run time (entry point main, the macro MODE, optimisation
# level 3):
#
#   builtin-shader.sh WINE_RUN COMPILER_DIR SOURCE PROFILE MODE OUT
#
# Writes the byte code to OUT and hlslc's output (the compiler's messages, then "OK bytes N
# instructions M (T texture)") to OUT.txt. Fails, saying what to run, when the compiler is not
# built, and with the compiler's messages when it refuses the source.
set -eu
wine_run=$1
dir=$2
source=$3
profile=$4
mode=$5
out=$6
if [ ! -f "$dir/vkd3dsh.dll" ]; then
    echo "builtin-shader: no vkd3dsh.dll in $dir: the shader compiler the build compiles the" \
        "video feed's shaders with is not built; run bash scripts/setup.sh" >&2
    exit 1
fi
rm -f "$out"
if ! "$wine_run" "$dir/hlslc.exe" --out "$out" "$source" "$profile" "$mode" \
    >"$out.txt" 2>&1 </dev/null || [ ! -s "$out" ]; then
    echo "builtin-shader: $source $profile MODE=$mode did not compile:" >&2
    cat "$out.txt" >&2
    rm -f "$out"
    exit 1
fi
