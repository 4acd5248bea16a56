#!/usr/bin/env bash
# Sets up, builds and runs every test (the stand-in game and the tests run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
ctest -j"$(nproc)" --output-on-failure --timeout 300
