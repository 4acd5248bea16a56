#!/usr/bin/env bash
# Installs what building and testing need from Debian's packages (only what is missing), builds
# the tests' shader model 3 compiler once (scripts/sm3-compiler.sh, into build/sm3), unpacks
# DXVK's d3d9.dll for the tests' second Direct3D 9 once (scripts/dxvk-d3d9.sh, into build/dxvk),
# then configures and builds into build/. Runs as root, or as a normal user with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

# Wine's 32-bit OpenGL and X libraries are only recommended by its packages; Direct3D 9 and the
# game's window need them, so they are named here. The sound capture of the tests and the demo
# is ALSA's file and null devices, which are part of the 32-bit ALSA library itself (Wine's
# library depends on it already; it is named as a need of our own). The tests also run the
# game under DXVK (Direct3D 9 on Vulkan), on Mesa's 32-bit software Vulkan driver (lavapipe).
packages=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest wine wine32:i386
          xvfb xauth util-linux bison flex xz-utils patch zip unzip debian-archive-keyring
          libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libxrender1:i386 libxrandr2:i386
          libxi6:i386 libxcursor1:i386 libxcomposite1:i386 libxinerama1:i386 libxxf86vm1:i386
          libxfixes3:i386 libasound2:i386 mesa-vulkan-drivers:i386 libvulkan1:i386 python3)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

if ! bash scripts/sm3-compiler.sh build/sm3; then
    echo "setup: cannot build the shader model 3 compiler build/sm3/vkd3dsh.dll" \
         "(scripts/sm3-compiler.sh, above)" >&2
    exit 1
fi

if ! bash scripts/dxvk-d3d9.sh build/dxvk; then
    echo "setup: cannot unpack DXVK's d3d9.dll into build/dxvk (scripts/dxvk-d3d9.sh, above)" >&2
    exit 1
fi

cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
    "$@" >/dev/null
cmake --build build -j"$(nproc)"
