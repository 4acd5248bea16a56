#!/usr/bin/env bash
# Sets up and builds, puts the mod's files into out/dist/ as a player installs them, and runs
# the stand-in game with them for a short session whose log lands in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

rm -rf out/dist out/demo build/demo-game
mkdir -p out/dist out/demo build/demo-game
cp build/bin/Tarnfly.asi build/bin/Tarnfly.core.dll out/dist/
cp build/bin/gta_sa.exe build/bin/libryx/plain/libryx.dll out/dist/* build/demo-game/

# A few passes of the menu, then the game loop; F8 (0x77) loads the simulation library as a
# player loads it.
build/wine-run.sh build/demo-game/gta_sa.exe --desktop tarnfly-demo >/dev/null <<'COMMANDS'
menu 10
game 30
key 0x77 down
game 1
key 0x77 up
game 60
quit
COMMANDS
cp build/demo-game/Tarnfly.log out/demo/Tarnfly.log

echo "== out/dist"
ls -l out/dist
echo "== out/demo/Tarnfly.log"
cat out/demo/Tarnfly.log
