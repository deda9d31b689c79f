#!/usr/bin/env bash
# shuffled.sh -- one GoogleTest binary's whole suite in one process, in the order a seed
# shuffles it to: a test that leans on what an earlier one left behind fails here, where
# ctest's one-test-per-process runs cannot see it.
# Usage: shuffled.sh BINARY [SEED...]
# Without SEEDs the seed is GRAPHER_SHUFFLE_SEED, else the number of the day (UTC, days since
# 1970): the same all day, so a failure can be run again, and a new order every day.
set -uo pipefail
bin=${1:?usage: shuffled.sh BINARY [SEED...]}
shift
seeds=("$@")
if [ ${#seeds[@]} -eq 0 ]; then
    seeds=("${GRAPHER_SHUFFLE_SEED:-$(($(date -u +%s) / 86400))}")
fi
status=0
for seed in "${seeds[@]}"; do
    # GoogleTest takes seeds 1 to 99999 (0 would be the clock's).
    if ! [[ "$seed" =~ ^[0-9]+$ ]] || [ "$seed" -lt 1 ] || [ "$seed" -gt 99999 ]; then
        echo "shuffled.sh: the seed must be a number from 1 to 99999, not '$seed'" >&2
        exit 2
    fi
    log=$(mktemp)
    if "$bin" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1; then
        echo "seed $seed: passed ($(grep -c '^\[       OK \]' "$log") tests)"
    else
        echo "FAIL: seed $seed (rerun: GRAPHER_SHUFFLE_SEED=$seed ctest -R '^${bin##*/}_shuffled\$'," \
            "or $bin --gtest_shuffle --gtest_random_seed=$seed)"
        grep -E '^\[  FAILED  \]|Failure|error:' "$log" | head -40
        tail -20 "$log"
        status=1
    fi
    rm -f "$log"
done
exit $status
