#!/usr/bin/env bash
# Another plug-in first, for longer: foreign.asi patches every call site, every prologue the
# core detours, the player's control slot and the audio code's camera reads before Tarnfly
# loads; then a flight with every subsystem (the video feed, the drone's sound, the listener
# asked for, wind, a helicopter and a fire near the drone, CJ beyond the start distance) through
# SOAK_FOREIGN_RELOADS hot reloads of the core (100 by default), each followed by a new launch,
# and an unload at the end. Prints what each load did with the other plug-in's bytes, how often
# the other plug-in's hooks ran, and whether its bytes are as it left them after the unload.
# Runnable on its own after `bash scripts/setup.sh`.
set -euo pipefail
cd "$(dirname "$0")/../.."
reloads=${SOAK_FOREIGN_RELOADS:-100}

game=build/soak-foreign
rm -rf "$game"
mkdir -p "$game"
cp build/bin/gta_sa.exe build/bin/libryx/plain/libryx.dll build/bin/foreign.asi \
    build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll "$game"/
if [ -f build/bin/compiler/vkd3dsh.dll ]; then
    cp build/bin/compiler/d3dcompiler_47.dll build/bin/compiler/vkd3dsh.dll "$game"/
fi
export WINE_D3D_CONFIG=MaxVersionGL=0x30001
export TB_FOREIGN_SITES=all TB_FOREIGN_DETOURS=all TB_FOREIGN_SLOTS=all TB_FOREIGN_AUDIO=1
# A sound device that takes what the game plays into a file.
bash scripts/sound-sink.sh "$game"
export TARNFLY_ALSA_CONFIG="$PWD/$game/alsa.conf"

# The game reads its commands from a fifo that this script writes as it goes; its answers are
# passed on only when it ends, so the script follows the log and foreign.asi's reports instead.
fifo="$game/commands"
mkfifo "$fifo"
build/wine-run.sh "$game/gta_sa.exe" --desktop soak-foreign <"$fifo" >"$game/answers" \
    2>"$game/errors" &
runner=$!
exec 3>"$fifo"
trap '' PIPE # a game that ended early makes the writes fail, not the script
say() { printf '%s\n' "$@" >&3 2>/dev/null || true; }
log="$game/Tarnfly.log"
lines() {
    local n
    n=$(grep -c -F -- "$1" "$log" 2>/dev/null) || true
    echo "${n:-0}"
}
# Waits (up to 120 s) until the log holds at least $2 lines with text $1.
wait_lines() {
    local i
    for ((i = 0; i < 1200; i++)); do
        [ "$(lines "$1")" -ge "$2" ] && return 0
        kill -0 "$runner" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# foreign.asi's report: "hits CALLS DETOURS SLOTS" and "ADDRESS same|changed" lines.
report() {
    rm -f "$game/foreign_report.txt"
    say "call foreign.asi foreign_report 0"
    local i
    for ((i = 0; i < 600; i++)); do
        [ -s "$game/foreign_report.txt" ] && break
        sleep 0.1
    done
    sleep 0.1
    cat "$game/foreign_report.txt" 2>/dev/null
}
hits() { report | awk '/^hits/ { print $2 + $3 + $4 }'; }
press() { say "key $1 down" "game 1" "key $1 up" "game 1"; }
launch() {
    press 0x77 # F8: the library
    press 0x76 # F7: the drone
    say "pace 5" "game 12" "pace 0" "ryx_place 0 40 15" "game 10"
}

start=$(date +%s)
left=$(report | grep -c ' same$' || true) # before the core's first tick
say "ground 9" "cj 0 0 10 0" "weather 0 1 0.5" "game 2"
wait_lines "hooks: " 1
before=$(hits)
press 0x77
if [ -f "$game/vkd3dsh.dll" ]; then
    for ((i = 0; i < 600; i++)); do
        [ "$(lines "video: shaders")" -ge 1 ] && break
        say "sleep 100" "game 1"
        sleep 0.1
    done
fi
say "ryx_do tb_ryx_audio listener on" "heli 20 40 9" "fire 0 60 9"
launch

core="$game/Tarnfly.core.dll"
t0=$(date +%s)
done_reloads=0
for ((i = 1; i <= reloads; i++)); do
    touch -d "@$((t0 + i))" "$core"
    say "game 31"
    wait_lines "loader: core loaded" $((i + 1)) || break
    done_reloads=$i
    launch
    say "ryx_do tb_ryx_audio listener on"
done
during=$(hits)

printf 'broken' >"$core"
touch -d "@$((t0 + reloads + 10))" "$core"
say "game 31"
wait_lines "core unloaded" $((done_reloads + 1)) || true
after_unload=$(report)
unloaded_hits=$(awk '/^hits/ { print $2 + $3 + $4 }' <<<"$after_unload")
say "game 30"
later=$(hits)
say "quit"
exec 3>&-
wait "$runner" || true
end=$(date +%s)

loads=$((done_reloads + 1))
same=$(grep -c ' same$' <<<"$after_unload" || true)
changed=$(grep ' changed$' <<<"$after_unload" | awk '{ print $1 }' | tr '\n' ' ')
echo "soak foreign: $done_reloads of $reloads reloads in $((end - start)) s, $(lines 'core unloaded') unloads"
chained=$(lines 'patch: call at ')
skipped=$(lines 'patch: unexpected code at ')
echo "soak foreign: $loads loads: $chained chaining lines (the loader's 2, then $(((chained - 2) / loads)) a load), $skipped prologues skipped ($((skipped / loads)) a load), device reset 0 in $(lines 'device reset 0') of $(lines 'hooks: ') summaries"
echo "soak foreign: listener: $(lines 'ear: 0 of 85') lines 'ear: 0 of 85 ... stay at the camera', $(lines 'ear: the game') moves"
echo "soak foreign: audio started $(lines 'audio: started'), standin lines $(lines 'standin: CJ'), wind lines $(lines 'wind: weather'), video compiled $(lines 'video: shaders compiled')"
echo "soak foreign: foreign.asi hook passes: $before before the flight, +$((during - before)) over the reloads, +$((later - unloaded_hits)) in 30 passes after the unload"
total=$(grep -c -E ' (same|changed)$' <<<"$after_unload" || true)
echo "soak foreign: after the unload $same of $total of foreign.asi's patches as it left them ($left before the core loaded); changed: ${changed:-none}(the loader's two redirects, which stay)"
echo "soak foreign: game $(if grep -q 'Unhandled' "$game/errors"; then echo crashed; else echo ran to the end; fi), log $(wc -c <"$log") bytes"
