#!/usr/bin/env bash
# idle_window.sh -- what grapher's window costs left alone under Xvfb: the CPU of the whole
# process over 15 s with the console open (its cursor blinking) and with it closed over a
# still plot, each against the floor measured in the same run, a bare SDL window of the same
# size that reads its events 70 times a second and draws nothing (idle_floor).
# Usage: bench/idle_window.sh [BUILD_DIR] (default build-bench, a Release tree with grapher,
# its run directory and idle_floor built).  Prints "cores" lines and "ratio" lines.
set -u
build=$(cd "${1:-build-bench}" && pwd) || exit 1
bin=$build/bin
run_src=$build/run
seconds=15
for f in "$bin/grapher" "$bin/idle_floor" "$run_src/c.cf"; do
    [ -e "$f" ] || { echo "idle_window: $f is not built" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "idle_window: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -screen 0 1280x1024x24 -nolisten tcp -r -displayfd 3 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "idle_window: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_VIDEODRIVER=x11

# CPU seconds the process $1 has used so far, all its threads: the scheduler's nanoseconds
# where the kernel keeps them (finer than the clock ticks of /proc/PID/stat).
cpu_of() {
    if [ -r "/proc/$1/task/$1/schedstat" ]; then
        cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.6f\n", ns / 1e9 }'
    else
        awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
    fi
}
# The cores process $pid takes over $seconds from now.
measure() {
    local a b
    a=$(cpu_of "$pid")
    sleep "$seconds"
    b=$(cpu_of "$pid")
    awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN { printf "%.4f", (b - a) / s }'
}
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# Starts grapher in a fresh run directory and waits for its mode 13h window (wid).
start_grapher() {
    local dir
    dir=$(mktemp -d "$work/run.XXXX")
    cp "$run_src/c.cf" "$run_src/a.cfg" "$run_src/a2.cfg" "$dir/"
    (cd "$dir" && exec "$bin/grapher" >/dev/null 2>&1) &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^grapher - 320x200 mode 13h$' | head -n1)
    [ -n "$wid" ] || { echo "idle_window: grapher showed no window" >&2; exit 1; }
}

start_grapher
read -r w h < <(xdotool getwindowgeometry "$wid" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
sleep 2  # the console slides open
open=$(measure)
xdotool windowfocus --sync "$wid"
xdotool type 'sin(x)*x'
xdotool key grave
sleep 2  # the console slides away
closed=$(measure)
stop

"$bin/idle_floor" "$w" "$h" &
pid=$!
sleep 2
floor=$(measure)
stop

echo "cores floor_${w}x$h $floor"
echo "cores console_open $open"
echo "cores console_closed $closed"
awk -v f="$floor" -v o="$open" -v c="$closed" 'BEGIN {
    if (f <= 0) f = 0.0001  # nothing measurable: counted as a ten-thousandth of a core
    printf "ratio console_open %.2f\nratio console_closed %.2f\n", o / f, c / f
}'
