#!/usr/bin/env bash
# Sets up and builds, puts the mod's files into out/dist/ as a player unpacks them (the two
# libraries, stripped, and the players' text, with Windows line ends), zips that into
# out/Tarnfly-VERSION.zip and keeps the libraries with their symbols in out/symbols/
# (docs/releasing.md), and runs the stand-in game with the packaged files for a short session
# whose log, screenshots and sound land in out/demo/. The game runs on Wine's own Direct3D 9, or
# with TARNFLY_D3D9=dxvk on DXVK (build/dxvk/d3d9.dll in its folder, DXVK's log in out/demo/).
set -euo pipefail
cd "$(dirname "$0")/.."
d3d9="${TARNFLY_D3D9:-wined3d}"
case "$d3d9" in
    wined3d | dxvk) ;;
    *)
        echo "demo: TARNFLY_D3D9 is wined3d or dxvk, not $d3d9" >&2
        exit 2
        ;;
esac
bash scripts/setup.sh

rm -rf out/demo build/demo-game
mkdir -p out/demo build/demo-game/ryx-data
bash scripts/package.sh out build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll build/release.env
# shellcheck source=/dev/null
. build/release.env
cp build/bin/gta_sa.exe build/bin/libryx/plain/libryx.dll out/dist/Tarnfly.asi \
    out/dist/Tarnfly.core.dll build/demo-game/
# The test compiler and a device with enough shader slots, so the goggles show the video feed.
cp build/bin/compiler/d3dcompiler_47.dll build/bin/compiler/vkd3dsh.dll build/demo-game/
export WINE_D3D_CONFIG=MaxVersionGL=0x30001
if [ "$d3d9" = dxvk ]; then
    cp build/dxvk/d3d9.dll build/demo-game/
    export DXVK_LOG_PATH="Z:$PWD/out/demo" DXVK_LOG_LEVEL="${DXVK_LOG_LEVEL:-warn}"
fi
# The game's sound device writes what it plays into build/demo-game/sound.raw (a file per
# stream: sound.raw, sound.raw.0001, ...), 16-bit stereo at 44100 Hz as played; nothing is heard.
bash scripts/sound-sink.sh build/demo-game
export TARNFLY_ALSA_CONFIG="$PWD/build/demo-game/alsa.conf"

# The flights, as a tester scripts them: CJ on foot facing north over the ground; a few menu
# passes, then the game at about 60 frames a second. F8 (0x77) loads the simulation library (the
# video feed's shaders compile meanwhile). Each run is a ryx-data\autotest.txt written while the
# game runs; the mod launches the drone and flies it by the file's stick programme:
#   1. "secs=7 hover yaw=2.5 yawdur=2.5": it rises 2.5 m and turns round; C (0x43) switches to
#      the chase view, which shows CJ at home in the pilot's pose with the radio controller.
#   2. "secs=16 height=24 pitch=0.4 cruise=15 yaw=12 yawdur=1 shots=9,14": it climbs beyond 20 m
#      (CJ stands in for it there and the world follows the drone), cruises north and turns;
#      the goggles show the analog video feed with the OSD chip's characters, the settings
#      overlay opens and follows the mouse, C switches to the chase view with the drone's
#      model, and the run's shot moments ask the mod for its own screenshots.
# Both end with "autotest: done", the drone stopped and CJ at home. The game's wind blows
# towards the south-east at 60 %, a helicopter idles 35 m north-west of CJ, a fire burns 12 m
# ahead and an explosion goes off after the second launch: the wind, the rotor and the blast
# reach the library ("wind:" lines). The library asks for the game's sounds to be heard from the
# pilot ("ear:" lines); the drone's own sound plays from each launch to its stop ("audio:"
# lines) and lands in out/demo/flight.wav.
build/wine-run.sh build/demo-game/gta_sa.exe --desktop tarnfly-demo >/dev/null <<'COMMANDS'
ground 9
cj 0 0 10 0
box 8 30 9 20 42 30
weather 0.7 -0.7 0.6
heli -14 34 9
fire 3 12 9
menu 10
pace 16
game 30
key 0x77 down
game 1
key 0x77 up
game 10
ryx_do tb_ryx_audio listener on
sleep 4000
game 2
screenshot out\demo\0-cj.bmp
write ryx-data\autotest.txt secs=7 hover yaw=2.5 yawdur=2.5
game 30
screenshot out\demo\1-launched.bmp
game 270
key 0x43 down
game 1
key 0x43 up
game 5
screenshot out\demo\1-pilot.bmp
game 150
write ryx-data\autotest.txt secs=16 height=24 pitch=0.4 cruise=15 yaw=12 yawdur=1 shots=9,14
game 30
explosion 12 14 9 0
game 330
screenshot out\demo\2-climbed.bmp
game 120
screenshot out\demo\3-forward.bmp
call libryx.dll tb_ryx_set_overlay_open 1
mouse 320 240
game 5
mouse 180 150
game 5
screenshot out\demo\4-overlay.bmp
game 1
call libryx.dll tb_ryx_set_overlay_open 0
key 0x43 down
game 1
key 0x43 up
game 60
screenshot out\demo\5-chase.bmp
game 450
quit
COMMANDS
cp build/demo-game/Tarnfly.log out/demo/Tarnfly.log
# The flight's sound as a WAVE file: the 44-byte header of 16-bit PCM, 2 channels at 44100 Hz,
# over the streams in the order they were played.
le32() {
    printf "$(printf '\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)))"
}
pcm=(build/demo-game/sound.raw*)
[ -e "${pcm[0]}" ] || pcm=()
bytes=$(cat "${pcm[@]}" </dev/null | wc -c)
{
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '
    le32 16; printf '\001\000\002\000'; le32 44100; le32 $((44100 * 4)); printf '\004\000\020\000'
    printf 'data'; le32 "$bytes"
    cat "${pcm[@]}" </dev/null
} >out/demo/flight.wav
n=0
for shot in build/demo-game/ryx-data/shots/*.bmp; do
    [ -e "$shot" ] || continue
    n=$((n + 1))
    cp "$shot" "out/demo/6-shot-$n.bmp"
done
# The goggles' picture for the documents: the climb's screenshot (the analog video feed with the
# OSD chip's characters) as a PNG. docs/goggles.png is a copy of it, refreshed by hand.
python3 scripts/bmp2png.py out/demo/2-climbed.bmp out/demo/goggles.png
# One line per run: did it reach "done"?
awk '/autotest: config / { if (run) print "run " run ": " (done ? "done" : "did not reach done")
                           run++; done = 0; next }
     /autotest: done$/ { done = 1 }
     END { if (run) print "run " run ": " (done ? "done" : "did not reach done") }' \
    out/demo/Tarnfly.log >out/demo/runs.txt

echo "== Direct3D 9: $d3d9"
echo "== out/dist: Tarnfly $TARNFLY_VERSION build $TARNFLY_BUILD_NUMBER ($TARNFLY_REVISION)"
ls -l out/dist
unzip -l "out/Tarnfly-$TARNFLY_VERSION.zip"
ls -l out/symbols
ls -l out/demo
echo "== out/demo/Tarnfly.log"
cat out/demo/Tarnfly.log
echo "== out/demo/runs.txt"
cat out/demo/runs.txt
