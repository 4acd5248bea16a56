#!/usr/bin/env bash
# The soaks, not part of the test run: every scripts/soak/*.sh in name order, each after
# `bash scripts/setup.sh` (run here first). Each prints its figures as lines starting with
# "soak NAME:"; they are collected in out/soak/figures.txt, each part's whole output in
# out/soak/NAME.log. Exits non-zero when any part failed.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p out/soak
if ! bash scripts/setup.sh >out/soak/setup.log 2>&1; then
    cat out/soak/setup.log
    exit 1
fi
figures=out/soak/figures.txt
: >"$figures"
failed=()
for part in scripts/soak/*.sh; do
    name=$(basename "$part" .sh)
    echo "soak: $name"
    start=$(date +%s)
    bash "$part" 2>&1 | tee "out/soak/$name.log" | grep '^soak '
    status=${PIPESTATUS[0]}
    grep '^soak ' "out/soak/$name.log" >>"$figures"
    echo "soak $name: exit $status after $(($(date +%s) - start)) s" | tee -a "$figures"
    [ "$status" = 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "soak: failed: ${failed[*]} (out/soak/)"
    exit 1
fi
echo "soak: all passed; figures in $figures"
