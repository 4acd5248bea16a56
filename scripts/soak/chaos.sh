#!/usr/bin/env bash
# A long flight with the chaos flavour of the stand-in library, whose answers a seeded generator
# turns hostile (NaN and infinities, huge counts, null pointers where allowed, sizes that lie,
# texture versions changing every call, a poll that never ends): the end-to-end chaos test's
# flight (first person, chase view, pilot view, standing in, with the video feed when the build
# has its compiler) for SOAK_CHAOS_FRAMES frames (10 000 by default) with seed SOAK_CHAOS_SEED
# (1). Prints its figures as lines beginning "soak chaos:" (frames run, log lines and bytes and
# the kinds most written, the hostile answers the library gave, whether the game answered at the
# end, its exit code and the exceptions seen) and exits non-zero when the test failed or Wine
# reported an exception. Runnable on its own after `bash scripts/setup.sh`.
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${SOAK_CHAOS_FRAMES:-10000}
seed=${SOAK_CHAOS_SEED:-1}
exe=build/bin/tarnfly_game_tests.exe
if [ ! -f "$exe" ] || [ ! -f build/bin/libryx/chaos/libryx.dll ]; then
    echo "soak chaos: no build; run bash scripts/setup.sh first" >&2
    exit 1
fi
out=build/soak-chaos.txt
started=$(date +%s)
status=0
(cd build/tests && TARNFLY_OWN_DISPLAY=1 TARNFLY_CHAOS_FRAMES="$frames" TARNFLY_CHAOS_SEED="$seed" \
    ../wine-run.sh ../bin/tarnfly_game_tests.exe \
    --gtest_filter=ChaosTest.DISABLED_Soak --gtest_also_run_disabled_tests) \
    >"$out" 2>&1 || status=$?
grep '^soak chaos:' "$out" || true
# Wine's own report of an exception in any process of the run (the game's, the test's).
exceptions=$(grep -i -E 'unhandled|exception' "$out" | grep -c -v '^soak chaos:' || true)
echo "soak chaos: $((($(date +%s) - started))) s, seed $seed, Wine exception reports $exceptions," \
    "test $([ "$status" -eq 0 ] && echo passed || echo "FAILED (see $out)")"
if [ "$status" -ne 0 ] || [ "$exceptions" -ne 0 ]; then
    grep -E 'Failure|Expected|Which is|Actual|frames:' "$out" | head -20 >&2 || true
    exit 1
fi
