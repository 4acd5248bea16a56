#!/usr/bin/env bash
# Sets up, builds and runs every test (the stand-in game and the tests run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
# Wine's sound driver takes its place in a fresh prefix the first time a program opens a sound
# device; games doing that side by side have been refused the device (waveOutOpen 3). One game
# plays a moment of sound first, alone.
warm=warm-sound
rm -rf "$warm"
mkdir -p "$warm"
cp bin/gta_sa.exe "$warm/"
bash ../scripts/sound-sink.sh "$warm"
printf 'tone 440 20\nquit\n' |
    TARNFLY_ALSA_CONFIG="$PWD/$warm/alsa.conf" ./wine-run.sh "$warm/gta_sa.exe" --desktop warm-sound \
        >/dev/null 2>&1 || true
# Each end-to-end test runs a whole stand-in game with a software-rendered device. On a machine
# with few cores two of them at once slow each other down by far more than twice (measured on
# two cores: 2.5 s alone, 25 s and more side by side), so small machines run them one by one.
# Beyond eight at once, the games (each with an X server and a Wine desktop of its own) start
# so slowly that Wine sometimes has no desktop ready for a window.
cores=$(nproc)
jobs=1
[ "$cores" -ge 8 ] && jobs=8
ctest -j"$jobs" --output-on-failure --timeout 300
