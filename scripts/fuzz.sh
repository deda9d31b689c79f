#!/usr/bin/env bash
# fuzz.sh -- builds the libFuzzer targets in build-fuzz/ and runs every one of them.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   each target for SECONDS (default 600), in parallel
#                                           up to nproc, growing fuzz/corpus-run/<target>/
#   scripts/fuzz.sh --smoke                 every regression input of fuzz/regress/, then each
#                                           target for a few seconds (what the test command runs)
#   scripts/fuzz.sh --build                 only builds the targets (the test command does so
#                                           early, beside its other builds)
# Prints the executions and time per target; exits 1 when any target found a crash, a leak,
# a time-out or ran out of memory (the input is kept in build-fuzz/findings/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
smoke=0
build_only=0
secs=600
if [ "${1:-}" = "--build" ]; then
    build_only=1
    shift
elif [ "${1:-}" = "--smoke" ]; then
    smoke=1
    secs=${FUZZ_SMOKE_SECONDS:-5}
    shift
elif [ -n "${1:-}" ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    secs=$1
    shift
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DGRAPHER_FUZZ=ON -DGRAPHER_BENCH=OFF -DGRAPHER_SDL=OFF >/dev/null
mkdir -p "$build"
ninja -C "$build" fuzz_all >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }
[ "$build_only" -eq 1 ] && exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for b in "$build"/bin/fuzz_*; do targets+=("${b##*/fuzz_}"); done
fi

# Longest input per target: enough for the formats, small enough to stay fast.
max_len() {
    case $1 in
        keys|hostkeys) echo 2048 ;;
        cli) echo 4096 ;;
        expr) echo 400 ;;
        cfg|arcmake|asmsplit|glyphbake|keyscript) echo 16384 ;;
        *) echo 100000 ;;
    esac
}

logs=$build/fuzz-logs
# Each target overwrites only its own logs, so runs of different targets may overlap.
mkdir -p "$logs"
fail=0

# The kept crash inputs first: each must now run clean.
for t in "${targets[@]}"; do
    dir=$root/fuzz/regress/$t
    [ -d "$dir" ] || continue
    files=("$dir"/*)
    [ -e "${files[0]}" ] || continue
    if ! (cd "$build" && "$build/bin/fuzz_$t" -runs=1 -rss_limit_mb=2048 "${files[@]}" </dev/null >"$logs/$t.regress" 2>&1); then
        echo "regression input of $t fails again: see $logs/$t.regress"
        tail -n 30 "$logs/$t.regress"
        fail=1
    else
        echo "regress $t: ${#files[@]} input(s) clean"
    fi
done

run_one() {
    local t=$1
    local work=$root/fuzz/corpus-run/$t found=$build/findings/$t/
    mkdir -p "$work" "$found"
    local seeds=()
    [ -d "$root/fuzz/corpus/$t" ] && seeds=("$root/fuzz/corpus/$t")
    "$build/bin/fuzz_$t" -max_total_time="$secs" -max_len="$(max_len "$t")" -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$found" "$work" "${seeds[@]}" \
        </dev/null >"$logs/$t.log" 2>&1
}

jobs=$(nproc)
running=0
declare -A pids
for t in "${targets[@]}"; do
    run_one "$t" &
    pids[$t]=$!
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done

printf '%-18s %12s %8s %10s  %s\n' target executions seconds exec/s result
for t in "${targets[@]}"; do
    rc=0
    wait "${pids[$t]}" || rc=$?
    log=$logs/$t.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    result=clean
    if [ "$rc" -ne 0 ]; then
        result="FOUND: $(grep -m1 -E 'ERROR|SUMMARY|Test unit written' "$log" || echo "exit $rc")"
        fail=1
    fi
    printf '%-18s %12s %8s %10s  %s\n' "$t" "${runs:-?}" "${took:-$secs}" "${rate:-?}" "$result"
done
[ "$fail" -eq 0 ] || { echo "fuzz: findings above; logs in $logs"; exit 1; }
[ "$smoke" -eq 1 ] && echo "fuzz smoke: ${#targets[@]} passed, 0 failed"
exit 0
