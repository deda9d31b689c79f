#!/usr/bin/env bash
# oneliner.sh -- the one-line plot as a user runs it: the whole grapher process, from exec to
# its PNG file on disk, beside gnuplot drawing the same curve into a PNG of the same size, in
# interleaved pairs of processes on one core.  Ends with the medians and one
# `ratio oneliner <grapher time / gnuplot time>` line, the median of the pairs' ratios.
# Usage: bench/oneliner.sh [BUILD_DIR [PAIRS]]: BUILD_DIR (default build-bench) is configured
# in Release if it is not yet, and its grapher and archive are brought up to date; 15 pairs.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build=${1:-build-bench}
pairs=${2:-15}
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "oneliner.sh: PAIRS must be a positive number" >&2; exit 2; }

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" grapher grapher_assets >/dev/null
grapher=$(cd "$build/bin" && pwd)/grapher

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/run/c.cf" "$build/run/a.cfg" "$build/run/a2.cfg" "$work/"
cd "$work"

# The least busy core over a short look at /proc/stat; both commands run there.
idle() { awk '/^cpu[0-9]/ {print substr($1, 4), $5}' /proc/stat; }
idle >a
sleep 0.5
idle >b
cpu=$(join a b | awk '{print $3 - $2, $1}' | sort -nr | head -n1 | cut -d' ' -f2)
echo "pinned to cpu $cpu"

run_grapher() { taskset -c "$cpu" "$grapher" --headless -e 'shw(10)' -e 'sin(x)*x' --shot p.png >/dev/null; }
run_gnuplot() {
    taskset -c "$cpu" gnuplot -e 'set terminal png size 320,200; set output "g.png"; plot sin(x)*x'
}
# The seconds one command takes, as the shell sees it start and end.
timed() {
    local t0=$EPOCHREALTIME
    "$@"
    awk -v t1="$EPOCHREALTIME" -v t0="$t0" 'BEGIN {printf "%.6f\n", t1 - t0}'
}
png_size() { echo "$((16#$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n')))x$((16#$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))"; }

# One pair first, not counted: the page cache and both programs' files warm.
run_grapher && run_gnuplot
for f in p.png g.png; do
    [ "$(png_size "$f")" = 320x200 ] || { echo "oneliner.sh: $f is $(png_size "$f"), not 320x200" >&2; exit 1; }
done

: >pairs
for ((i = 0; i < pairs; i++)); do
    rm -f p.png g.png
    # Each goes first in every other pair, so neither always meets the other's leftovers.
    if ((i % 2 == 0)); then
        tg=$(timed run_grapher)
        tp=$(timed run_gnuplot)
    else
        tp=$(timed run_gnuplot)
        tg=$(timed run_grapher)
    fi
    [ -f p.png ] && [ -f g.png ] || { echo "oneliner.sh: a run wrote no picture" >&2; exit 1; }
    echo "$tg $tp" >>pairs
done

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
mg=$(awk '{print $1}' pairs | median)
mp=$(awk '{print $2}' pairs | median)
ratio=$(awk '{print $1 / $2}' pairs | median)
awk -v g="$mg" -v p="$mp" -v r="$ratio" -v n="$pairs" 'BEGIN {
    printf "grapher %.2f ms, gnuplot %.2f ms (medians of %d pairs)\n", g * 1000, p * 1000, n
    printf "ratio oneliner %.3f\n", r
}'
