#!/usr/bin/env bash
# Measures what the mod adds to the game's frame: the stand-in game's pass time without the
# mod, with the mod idle, and during a flight in first person (the plain goggle picture with
# its on-screen display, the analog video feed, the digital one), with the settings overlay
# open, in the chase view (with the drone's model), in the pilot view and standing in (the drone
# beyond the start distance, CJ posed with the radio controller) and in a world that acts on the
# drone (wind, helicopters, fire, water, an explosion) and with the game's sounds heard from the
# pilot, and in a scripted run; every flight plays the drone's sound; with the core's heap
# allocations over the 600 passes, and with every feature at once (the analog video feed, the
# sound, the listener at the pilot, the world acting; near the pilot and standing in). Times
# are the wall-clock time of one game-loop pass on the main thread, software-rendered under
# Wine, so compare the rows with each other rather than with a real machine. Each row gives the
# median and 99th percentile over the 600 passes of the whole pass, of the mod's part (the time
# outside the game's own functions: the mod's hooks and ticks, the simulation library's calls
# and the mod's Direct3D calls) and of the mod's own time (that part less its time inside
# Direct3D's methods, the device's drawing), then the mod's Direct3D calls per pass, the median
# of its own time spent in Windows' functions (kernel32, user32, winmm: the window system, the
# files, the keys) and of the rest (its code), and its heap allocations over the 600 passes.
# Name rows to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null

game=build/bench-game
rm -rf "$game"
mkdir -p "$game" "$game/ryx-data"
cp build/bin/gta_sa.exe build/bin/libryx/plain/libryx.dll "$game"/
# The test compiler and a device with enough shader slots, for the video feed.
cp build/bin/compiler/d3dcompiler_47.dll build/bin/compiler/vkd3dsh.dll "$game"/
export WINE_D3D_CONFIG=MaxVersionGL=0x30001
# A sound device that takes what the game plays (into a file, heard by nobody), so every flight
# row plays the drone's sound as a player's machine would.
bash scripts/sound-sink.sh "$game"
export TARNFLY_ALSA_CONFIG="$PWD/$game/alsa.conf"
# TARNFLY_D3D9=dxvk: the game draws through DXVK (Direct3D 9 on Vulkan, as most players on Linux
# and the Steam Deck run it) in place of Wine's own Direct3D: TARNFLY_DXVK_DLL (build/dxvk/
# d3d9.dll, which setup unpacks, unless named) as the game folder's d3d9.dll, which the runner
# loads first, on Mesa's software Vulkan driver. DXVK keeps no pipeline cache between sessions
# here, so every session is a player's first.
if [ "${TARNFLY_D3D9:-wined3d}" = dxvk ]; then
    cp "${TARNFLY_DXVK_DLL:-build/dxvk/d3d9.dll}" "$game/d3d9.dll"
    export DXVK_STATE_CACHE=0 DXVK_LOG_LEVEL=none
fi
# Each session on an X display of its own, so that other programs' windows on this machine take
# neither its focus nor its key presses.
export TARNFLY_OWN_DISPLAY=1

rows=" $* " # the rows to run, all when none are named
run() { # name, then the commands of the session
    local name=$1
    shift
    [ "$rows" = "  " ] || [[ "$rows" == *" $name "* ]] || return 0
    # No row finds another's scripted run waiting.
    rm -f "$game/ryx-data/autotest.txt"
    local out
    out=$(printf '%s\n' "$@" quit | sed 's/^pass_times$/pass_times\nwindows_profile 600/' |
        build/wine-run.sh "$game/gta_sa.exe" --desktop "bench-$name" 2>/dev/null) || true
    if ! grep -q '^ok passes' <<<"$out"; then
        echo "| $name | the session gave no figures: $(grep -v '^ok' <<<"$out" | tail -n 1) |"
        return 0
    fi
    # BENCH_PROFILE=1: the Windows functions of the row's last 600 passes, calls/us per pass.
    if [ "${BENCH_PROFILE:-}" = 1 ]; then
        grep -A1 '^ok passes' <<<"$out" | tail -n 1 | tr ' ' '\n' | tail -n +2 |
            sort -t/ -k2 -g -r | head -n 12 | sed "s/^/  $name: /" >&2
    fi
    grep '^ok passes' <<<"$out" | tail -n 1 | awk -v row="$name" '{
            for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
            printf "| %-15s | %7.0f | %8.0f | %6.0f | %7.0f | %6.0f | %7.0f | %9.0f | %10.0f | %7.0f | %6d |\n",
                row, v["median"], v["p99"], v["mod_median"], v["mod_p99"], v["own_median"],
                v["own_p99"], v["device_calls"], v["windows_median"], v["code_median"],
                v["allocations"]
        }'
}
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| row             | pass µs | pass p99 | mod µs | mod p99 | own µs | own p99 | D3D calls | Windows µs | code µs | allocs |"
echo "|-----------------|--------:|---------:|-------:|--------:|-------:|--------:|----------:|-----------:|--------:|-------:|"

setup=$'ground 9\ncj 0 0 10 0\ngame 60\ncount_allocations Tarnfly.core.live.dll\ntime_windows_calls Tarnfly.core.live.dll\ntime_windows_calls Tarnfly.asi\npass_times'
run vanilla "$setup" "game 600" "pass_times"
cp build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll "$game"/
run idle "$setup" "game 600" "pass_times"
# One press of a key, then half a second of game.
press() { printf 'key %s down\ngame 1\nkey %s up\ngame 30\npass_times' "$1" "$1"; }
# F7 loads the library; the shaders compile meanwhile.
flight="$(press 0x76)"$'\nsleep 4000\ngame 30\npass_times'
run first-person "$setup" "$flight" "ryx_video flags 0" "game 30" "pass_times" "game 600" \
    "pass_times"
run analog "$setup" "$flight" "game 600" "pass_times"
run digital "$setup" "$flight" "ryx_video system 2" "game 30" "pass_times" "game 600" \
    "pass_times"
run overlay "$setup" "$flight" "ryx_video flags 0" "call libryx.dll tb_ryx_set_overlay_open 1" \
    "mouse 200 150" \
    "game 30" "pass_times" "game 600" "pass_times"
run chase "$setup" "$flight" "ryx_video flags 0" "$(press 0x43)" "game 600" "pass_times"
run pilot-view "$setup" "$flight" "$(press 0x46)" "game 600" "pass_times"
# The drone 40 m away: CJ stands in for it, posed at home with the radio controller.
run standing-in "$setup" "$flight" "ryx_video flags 0" "ryx_place 0 40 20" "game 30" \
    "pass_times" "game 600" "pass_times"
# The world acting on the drone: a strong wind, three helicopters within 150 m, two fires, water
# under the drone and an explosion; the wind, the rotor sources and the damage checks run every
# step.
run world "$setup" "$flight" "ryx_video flags 0" "weather 0.7 0.7 0.8" "heli 20 20 9" \
    "heli -30 40 9" "heli 40 -30 9" "fire 5 5 9" "fire -5 8 9" "water -100 -100 100 100 8" \
    "explosion 30 30 9 0" "game 30" "pass_times" "game 600" "pass_times"
# The game's sounds heard from the pilot: the 85 camera reads of its audio code turned to the
# listener, which follows the pilot every step.
run listener "$setup" "$flight" "ryx_video flags 0" "ryx_do tb_ryx_audio listener on" "game 30" \
    "pass_times" "game 600" "pass_times"
# A scripted run: the trigger file read once, then the stick programme, the target and the
# periodic lines every pass.
run autotest "$setup" "$(press 0x77)" "sleep 4000" "ryx_video flags 0" \
    'write ryx-data\autotest.txt secs=60 height=3 pitch=0.3 cruise=40 yaw=20' "game 240" \
    "pass_times" "game 600" "pass_times"
# Every feature at once: the analog video feed, the sound, the listener at the pilot and the
# world acting on the drone; near the pilot, then standing in.
all_world=("weather 0.7 0.7 0.8" "heli 20 20 9" "heli -30 40 9" "heli 40 -30 9" "fire 5 5 9"
           "fire -5 8 9" "water -100 -100 100 100 8" "explosion 30 30 9 0"
           "ryx_do tb_ryx_audio listener on")
run all "$setup" "$flight" "${all_world[@]}" "game 30" "pass_times" "game 600" "pass_times"
run all-standing-in "$setup" "$flight" "${all_world[@]}" "ryx_place 0 40 20" "game 30" \
    "pass_times" "game 600" "pass_times"
# The launch as a player makes it: F8 loads the library, and six seconds of game at 60 passes a
# second follow (the shaders compile, the warm-up is drawn, and drawn again), then F7 and the
# flight's first 60 passes and 600 more: at 60 passes a second (the launch rows), or as fast as
# the machine goes from F7 on (the -unpaced rows: each pass then carries its frame's whole cost,
# where at a steady pace a device that draws on threads of its own, as DXVK does, leaves the
# game's thread little to wait for). The longest pass while the library loaded, the longest of
# the flight's first 60, the median of its next 600, their ratio, and what the log says of the
# warm-up.
launch() { # name, pace from F7 on, then the commands before F7
    local name=$1 pace=$2
    shift 2
    [ "$rows" = "  " ] || [[ "$rows" == *" $name "* ]] || return 0
    rm -f "$game/ryx-data/autotest.txt" "$game/Tarnfly.log"
    local out
    out=$(printf '%s\n' "$setup" "pace 16" "$(press 0x77)" "game 360" "pass_times" "$@" \
        "pace $pace" "key 0x76 down" "game 1" "key 0x76 up" "game 59" "pass_times" "game 600" \
        "pass_times" quit |
        build/wine-run.sh "$game/gta_sa.exe" --desktop "bench-$name" 2>/dev/null) || true
    local times
    times=$(grep '^ok passes' <<<"$out" | tail -n 3) || true
    if [ "$(wc -l <<<"$times")" != 3 ]; then
        echo "| $name | the session gave no figures: $(grep -v '^ok' <<<"$out" | tail -n 1) |"
        return 0
    fi
    local warmed
    warmed=$(grep -ho 'video: passes warmed.*' "$game/Tarnfly.log" 2>/dev/null | tail -n 1 |
        tr -d '\r') || true
    awk -v row="$name" -v warmed="${warmed:-no warm-up line}" '
        { for (i = 2; i < NF; i += 2) v[NR, $i] = $(i + 1) }
        END {
            printf "| %-22s | %12.0f | %12.0f | %12.0f | %6.1f | %s |\n", row, v[1, "max"],
                v[2, "max"], v[3, "median"], v[2, "max"] / v[3, "median"], warmed
        }' <<<"$times"
}
if [ "$rows" = "  " ] || [[ "$rows" == *" launch"* ]]; then
    echo
    echo "| row                    | loading max µs | first 60 max µs | flight median µs | ratio | warm-up |"
    echo "|------------------------|---------------:|----------------:|-----------------:|------:|---------|"
fi
for pace in 16 0; do
    suffix=$([ "$pace" = 0 ] && echo -unpaced || true)
    launch "launch$suffix" "$pace"
    launch "launch-digital$suffix" "$pace" "ryx_video system 2"
    # The same without the feed: what the launch costs besides it.
    launch "launch-plain$suffix" "$pace" "ryx_video flags 0"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
