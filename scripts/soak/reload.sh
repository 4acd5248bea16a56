#!/usr/bin/env bash
# 500 hot reloads of the core during a flight with every subsystem at work (the video feed, the
# drone's sound into a file sink, CJ standing in and posed, the wind with a helicopter, damage
# from a fire and bullets, a scripted run), then the last core unloaded with none after it. The
# game keeps running, its code is byte for byte as before the first core (the loader's two
# redirects stay), and committed memory, handles and threads stay flat. Runs after
# `bash scripts/setup.sh`; TB_SOAK_RELOADS=N for another count.
set -euo pipefail
cd "$(dirname "$0")/../.."
TARNFLY_OWN_DISPLAY=1 build/wine-run.sh build/bin/soak/tarnfly_soak.exe \
    --gtest_filter='SoakReload.*' 2>&1
