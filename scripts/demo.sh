#!/usr/bin/env bash
# Sets up and builds, puts the mod's files into out/dist/ as a player installs them, and runs
# the stand-in game with them for a short session whose log lands in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

rm -rf out/dist out/demo build/demo-game
mkdir -p out/dist out/demo build/demo-game
cp build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll out/dist/
cp build/bin/gta_sa.exe out/dist/* build/demo-game/

# A few frames of the menu, then the game loop for a while.
printf 'menu 10\ngame 120\nquit\n' | build/wine-run.sh build/demo-game/gta_sa.exe >/dev/null
cp build/demo-game/Tarnfly.log out/demo/Tarnfly.log

echo "== out/dist"
ls -l out/dist
echo "== out/demo/Tarnfly.log"
cat out/demo/Tarnfly.log
