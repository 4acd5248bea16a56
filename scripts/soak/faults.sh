#!/usr/bin/env bash
# Faults during a flight: device resets every few frames (also to other sizes), the window
# losing the focus and getting it back, data folders nobody may write (made immutable with
# chattr, so it needs root), no sound device, no d3dcompiler_47.dll. In each the game keeps
# running, the flight works and the log says what happened. Runs after `bash scripts/setup.sh`.
set -euo pipefail
cd "$(dirname "$0")/../.."
TARNFLY_OWN_DISPLAY=1 build/wine-run.sh build/bin/soak/tarnfly_soak.exe \
    --gtest_filter='SoakFaults.*' 2>&1
