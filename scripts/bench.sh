#!/usr/bin/env bash
# Measures what the mod adds to the game's frame: the stand-in game's pass time without the
# mod, with the mod idle, and during a flight in first person (the goggle picture with its
# on-screen display), with the settings overlay open, in the chase view (with the drone's
# model) and in the pilot view, with the core's heap allocations over the 600 passes. Times
# are the wall-clock time of one game-loop pass on the main thread, software-rendered under
# Wine, so compare the rows with each other rather than with a real machine; mod_mean and
# mod_max are the part of each pass spent outside the game's own functions (the mod's hooks
# and ticks, its Direct3D calls included).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

game=build/bench-game
rm -rf "$game"
mkdir -p "$game"
cp build/bin/gta_sa.exe build/bin/libryx/plain/libryx.dll "$game"/

run() { # name, then the commands of the session
    local name=$1
    shift
    printf '%s\n' "$@" quit | build/wine-run.sh "$game/gta_sa.exe" --desktop "bench-$name" \
        2>/dev/null | grep '^ok passes' | tail -n 1 | sed "s/^ok/$name:/"
}

setup=$'ground 9\ncj 0 0 10 0\ngame 60\ncount_allocations Tarnfly.core.live.dll\npass_times'
run vanilla "$setup" "game 600" "pass_times"
cp build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll "$game"/
run idle "$setup" "game 600" "pass_times"
# One press of a key, then half a second of game.
press() { printf 'key %s down\ngame 1\nkey %s up\ngame 30\npass_times' "$1" "$1"; }
flight=$(press 0x76)
run first-person "$setup" "$flight" "game 600" "pass_times"
run overlay "$setup" "$flight" "call libryx.dll tb_ryx_set_overlay_open 1" "mouse 200 150" \
    "game 30" "pass_times" "game 600" "pass_times"
run chase "$setup" "$flight" "$(press 0x43)" "game 600" "pass_times"
run pilot-view "$setup" "$flight" "$(press 0x46)" "game 600" "pass_times"
