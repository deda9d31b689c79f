#!/usr/bin/env bash
# e2e_record_window.sh -- a session in grapher's SDL window, typed with xdotool, recorded with
# --record-keys and --record: the key script replayed headless ends the same way and its F12
# screenshot shows the same plot, and the GIF holds the session's changes of the picture.
# The host's probe program shows that a replay hands over every byte on its window frame.
# Usage: e2e_record_window.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
xvfb_start

# The plot below the console's panel (its top 28 rows), in an F12 screenshot of 320 x 200:
# the header and palette, then the rows from the bottom up to row 28.
plot_area() { head -c $((1078 + 320 * (200 - 28))) "$1"; }

session=$work/session
mkdir "$session"
copy_data "$session"
(cd "$session" && exec "$bindir/grapher" --scale 1 --record-keys s.keys --record w.gif \
    >"$session/out" 2>"$session/err") &
child_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_any" | head -n1)
[ -n "$wid" ] || { echo "FAIL: no window: $(cat "$session/err")"; exit 1; }
sleep 1  # the console slides open
xdotool windowfocus --sync "$wid"
xdotool type 'sin(x)*x'
xdotool key Return
sleep 0.5
xdotool key F12
sleep 0.5
xdotool key Escape  # Enter brought the line back: empty it for the command
xdotool type 'exit(5)'
wait_or_kill 100
[ "$rc" = 5 ] || fail "the window session ended with '$rc', not 5: $(cat "$session/err")"
shots=("$session"/screenshoot*.bmp)
[ ${#shots[@]} = 1 ] && [ -f "${shots[0]}" ] || fail "the window session left ${#shots[@]} screenshots"
[ -s "$session/s.keys" ] || fail "no key script: $(cat "$session/err")"
grep -q "^grapher: [0-9]* key presses and releases in [0-9]* frames recorded to 's.keys'$" "$session/err" ||
    fail "no line on the key script: $(cat "$session/err")"

# The key script replayed headless: the same end, the same plot in its screenshot.
replay=$work/replay
mkdir "$replay"
copy_data "$replay"
cp "$session/s.keys" "$replay/"
(cd "$replay" && env -u DISPLAY "$bindir/grapher" --headless --keys s.keys >"$replay/out" 2>"$replay/err")
rc=$?
[ "$rc" = 5 ] || fail "the replay ended with '$rc', not 5: $(cat "$replay/err")"
replayed=("$replay"/screenshoot*.bmp)
if [ ${#replayed[@]} = 1 ] && [ -f "${replayed[0]}" ] && [ -f "${shots[0]}" ]; then
    cmp -s <(plot_area "${shots[0]}") <(plot_area "${replayed[0]}") ||
        fail "the replay's F12 screenshot shows another plot than the window's"
else
    fail "the replay left ${#replayed[@]} screenshots"
fi
cmp -s "$session/out" "$replay/out" || fail "the exit reports differ: $(cat "$session/out") / $(cat "$replay/out")"

# The GIF: a 320 x 200 animation with a frame for each change the typing made.
frames=$(identify -format '%W %H\n' "$session/w.gif" 2>/dev/null | grep -c '^320 200$')
[ "$frames" -ge 9 ] || fail "the window's GIF holds $frames frames of 320x200: $(cat "$session/err")"
grep -q "^grapher: recorded 'w.gif': $frames frames, [0-9]*\.[0-9][0-9] s$" "$session/err" ||
    fail "no line on the GIF: $(cat "$session/err")"

# ---- a window ended from outside (SIGTERM ends it as a close does) writes both recordings --
closed=$work/closed
mkdir "$closed"
copy_data "$closed"
(cd "$closed" && exec "$bindir/grapher" --scale 1 --record-keys c.keys --record c.gif \
    >"$closed/out" 2>"$closed/err") &
child_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_any" | head -n1)
if [ -n "$wid" ]; then
    xdotool windowfocus --sync "$wid"
    xdotool type 'cos(x)'
    sleep 0.5
    kill -TERM "$child_pid"
    wait_or_kill 100
    [ "$rc" = 0 ] || fail "the window ended by SIGTERM with '$rc', not 0"
    grep -q '^down c$' "$closed/c.keys" 2>/dev/null || fail "the closed window's key script: $(cat "$closed/err")"
    [ "$(identify "$closed/c.gif" 2>/dev/null | wc -l)" -ge 6 ] ||
        fail "the closed window's GIF: $(cat "$closed/err")"
else
    fail "no window for the close: $(cat "$closed/err")"
fi

# ---- the same frames: the probe prints each byte its handler reads with the frame it came
# in; the keys of a window session replayed headless must print the same lines.  Fast typing,
# Shift, a grey key, then Esc, which ends the probe.
probe_dir=$work/probe
mkdir "$probe_dir"
(cd "$probe_dir" && GRAPHER_PROBE=pattern exec "$bindir/host_probe" --scale 1 --record-keys p.keys \
    >"$probe_dir/window.out" 2>"$probe_dir/window.err") &
child_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_13h" | head -n1)
if [ -n "$wid" ]; then
    xdotool windowfocus --sync "$wid"
    xdotool type 'a(B)x'
    xdotool key Up shift+F12 Escape
    wait_or_kill 100
    [ "$rc" = 0 ] || fail "the probe's window session ended with '$rc', not 0"
    grep -q '^key [0-9]* 01$' "$probe_dir/window.out" || fail "the probe saw no Esc: $(cat "$probe_dir/window.out")"
    (cd "$probe_dir" && GRAPHER_PROBE=pattern env -u DISPLAY "$bindir/host_probe" --headless --keys p.keys \
        >"$probe_dir/replay.out" 2>"$probe_dir/replay.err")
    rc=$?
    [ "$rc" = 0 ] || fail "the probe's replay ended with '$rc', not 0: $(cat "$probe_dir/replay.err")"
    diff "$probe_dir/window.out" "$probe_dir/replay.out" >"$probe_dir/diff" ||
        fail "the replay's bytes came on other frames than the window's: $(cat "$probe_dir/diff")"
else
    fail "no probe window: $(cat "$probe_dir/window.err")"
    kill "$child_pid" 2>/dev/null
    child_pid=
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    echo "--- the key script:"
    cat "$session/s.keys"
    exit 1
fi
echo "recording in the window: all checks passed"
