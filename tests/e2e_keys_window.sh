#!/usr/bin/env bash
# e2e_keys_window.sh -- keys as people and their tools send them reach grapher in its SDL
# window: xdotool's quick taps, its default typing speed and a whole line typed with no
# delay lose nothing and keep their order, one Esc tap empties the edit line, every F12 tap
# saves a screenshot (two quick ones too: the second never replaces the first), a key held
# when the focus moves away is let go, and on a German layout Shift+8 types "(".  Results
# are read off the exit status and the files written.
# Usage: e2e_keys_window.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
xvfb_start

# launch_window OPTIONS...: starts grapher with OPTIONS in a fresh run directory ($run) and
# focuses its window.
launch_window() {
    run=$(mktemp -d "$work/run.XXXX")
    copy_data "$run"
    window_start "$run" "$title_any" --scale 1 "$@" ||
        { fail "no window${*:+ with $*}: $(cat "$run/err")"; return 1; }
    xdotool windowfocus --sync "$wid"
}

# Starts grapher with host options $@ and waits for the console to slide open.
start() {
    launch_window "$@" || return 1
    sleep 1  # the console slides open
}

# wait_quick N: as wait_or_kill, in twentieths of a second.
wait_quick() {
    local i
    for ((i = 0; i < $1; i++)); do
        kill -0 "$child_pid" 2>/dev/null || break
        sleep 0.05
    done
    wait_or_kill 1
}
# The same as start without waiting for the console: its keys are read while it slides open.
start_quick() { launch_window; }

# ---- typing at xdotool's default speed: every key, in order --------------------------
for keymap in host us; do
    if start --keymap "$keymap"; then
        xdotool type --delay 12 'exit(12+34+56+78)'
        wait_or_kill 100  # rc: empty when grapher had to be killed
        [ "$rc" = 180 ] || fail "--keymap $keymap: typed exit(12+34+56+78) ended with '$rc', not 180"
    fi
done

# ---- a burst typed at once arrives whole, every time ------------------------------------
# With no delay between keys, a key's release and the next press of the same key reach the
# window together, and SDL takes the pair for the keyboard's repeat; the window must still
# deliver the release and the press.  Twenty runs, each a window of its own.
ok=0
for run_no in $(seq 20); do
    start_quick || continue
    xdotool type --delay 0 'exit(12+34+56+78)'
    xdotool key Return
    wait_quick 200
    if [ "$rc" = 180 ]; then ok=$((ok + 1)); else echo "run $run_no: ended with '$rc'"; fi
done
[ "$ok" = 20 ] || fail "xdotool type --delay 0: exit(12+34+56+78) ended 180 in $ok of 20 runs"

# ---- one Esc tap empties the line ------------------------------------------------------
if start; then
    xdotool type --delay 12 'sin(x)'
    xdotool key Escape
    xdotool type --delay 12 'exit(3)'
    wait_or_kill 100
    [ "$rc" = 3 ] || fail "sin(x), Esc, exit(3) ended with '$rc', not 3"
fi

# ---- every F12 tap is a screenshot (names are to the second: taps 1.2 s apart) -----------
if start; then
    for _ in 1 2 3 4 5; do
        xdotool key F12
        sleep 1.2
    done
    xdotool type --delay 12 'exit(5)'
    wait_or_kill 100
    [ "$rc" = 5 ] || fail "after the F12 taps exit(5) ended with '$rc', not 5"
    n=$(find "$run" -maxdepth 1 -name 'screenshoot(*).bmp' | wc -l)
    [ "$n" = 5 ] || fail "five F12 taps left $n screenshots"
fi

# ---- two quick F12 taps, mostly within one second of the clock: two files, none replaced -----
if start; then
    xdotool key F12
    xdotool key F12
    sleep 0.5
    xdotool type --delay 12 'exit(5)'
    wait_or_kill 100
    [ "$rc" = 5 ] || fail "after two quick F12 taps exit(5) ended with '$rc', not 5"
    n=$(find "$run" -maxdepth 1 -name 'screenshoot(*.bmp' | wc -l)
    [ "$n" = 2 ] || fail "two quick F12 taps left $n screenshots: $(ls "$run")"
fi

# ---- a key held when the window loses the focus is let go ---------------------------------
# e goes down in the window and up after the focus has moved away (to the root window): the
# window never sees that release, so the program must be told at the focus loss, or it would
# still hold e, never see the next press of it, and "exit(6)" would arrive as "xit(6)".
# The server has autorepeat off (xvfb.sh), so the held key types one e, which Esc clears.
if start; then
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    xdotool keydown e
    sleep 0.3
    xdotool windowfocus "$root"
    sleep 0.3
    xdotool keyup e
    xdotool windowfocus --sync "$wid"
    sleep 0.3
    xdotool key Escape
    xdotool type --delay 12 'exit(6)'
    wait_or_kill 100
    [ "$rc" = 6 ] || fail "e let go outside the window, then exit(6) ended with '$rc', not 6"
fi

# ---- the user's layout: German Shift+8 is "(" and Shift+9 ")" ----------------------------
# The X server may keep its US keymap whatever it is told; the test needs the German one.
setxkbmap de >/dev/null 2>&1
if xmodmap -pk 2>/dev/null | awk '$1 == 17' | grep -q parenleft; then
    if start; then
        # e x i t ( 7 ) by key, Shift held for the brackets
        xdotool key e x i t shift+8 7 shift+9
        wait_or_kill 100
        [ "$rc" = 7 ] || fail "German exit(7) by keys ended with '$rc', not 7"
    fi
    if start --keymap us; then
        # by US positions the same keys type exit*7(, which is no command: Esc ends it
        xdotool key e x i t shift+8 7 shift+9
        sleep 0.5
        xdotool key grave
        sleep 1.5
        xdotool key Escape
        wait_or_kill 100
        [ "$rc" = 0 ] || fail "--keymap us: German keys then Esc ended with '$rc', not 0"
    fi
    setxkbmap us >/dev/null 2>&1
else
    echo "skipped the layout check: this X server keeps its US keymap (keycode 17: $(xmodmap -pk 2>/dev/null | awk '$1 == 17'))"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "keys in the window: all checks passed"
