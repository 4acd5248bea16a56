#!/usr/bin/env bash
# Sets up, builds and runs every test (the stand-in game and the tests run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
# Each end-to-end test runs a whole stand-in game with a software-rendered device. On a machine
# with few cores two of them at once slow each other down by far more than twice (measured on
# two cores: 2.5 s alone, 25 s and more side by side), so small machines run them one by one.
cores=$(nproc)
jobs=1
[ "$cores" -ge 8 ] && jobs=$cores
ctest -j"$jobs" --output-on-failure --timeout 300
