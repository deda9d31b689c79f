#!/usr/bin/env bash
# e2e_window_signals.sh -- grapher in its SDL window under a private X server, sent SIGTERM,
# SIGHUP or SIGINT: it ends as when the window is closed, with status 0 and the exit report.
# Usage: e2e_window_signals.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
xvfb_start

mkdir "$work/run"
copy_data "$work/run"
# A background job of a script starts with SIGINT ignored, and grapher keeps a signal
# ignored that it was started with ignored: env puts its default back, as a terminal's
# foreground job has it.
for sig in TERM HUP INT; do
    (cd "$work/run" && exec env --default-signal=INT "$bindir/grapher" >"$work/out" 2>"$work/err") &
    child_pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_13h" | head -n1)
    [ -n "$wid" ] || { echo "FAIL: no 320x200 window: $(cat "$work/err")"; exit 1; }
    sleep 0.5
    kill -s "$sig" "$child_pid"
    wait_or_kill 100 || fail "SIG$sig did not end grapher"
    [ "$rc" = 0 ] || fail "SIG$sig: status $rc, not 0 ($(cat "$work/err"))"
    grep -Eq '^-?[0-9]+,[0-9a-f]+$' "$work/out" || fail "SIG$sig: no exit report: '$(cat "$work/out")'"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "window signals: all checks passed"
