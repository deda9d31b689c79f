#!/usr/bin/env bash
# shuffled.sh -- one GoogleTest binary's whole suite in one process, once per seed, in the
# order that seed shuffles it to: a test that leans on what an earlier one left behind fails
# here, where ctest's one-test-per-process runs cannot see it.
# Usage: shuffled.sh BINARY SEED...
set -uo pipefail
bin=$1
shift
[ $# -gt 0 ] || { echo "usage: shuffled.sh BINARY SEED..." >&2; exit 2; }
status=0
for seed in "$@"; do
    log=$(mktemp)
    if "$bin" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
        echo "seed $seed: passed ($(grep -c '^\[       OK \]' "$log") tests)"
    else
        echo "FAIL: seed $seed (rerun: $bin --gtest_shuffle --gtest_random_seed=$seed)"
        grep -E '^\[  FAILED  \]|Failure|error:' "$log" | head -40
        tail -20 "$log"
        status=1
    fi
    rm -f "$log"
done
exit $status
