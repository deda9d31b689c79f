#!/usr/bin/env bash
# e2e_window_life.sh -- grapher's window from its first appearance to its end, on a small
# screen: it is mapped once, already at the plot's size (also full screen); a mode larger
# than the screen is shrunk to fit, window manager's frame and all; it draws only frames
# that changed, without a GL driver under Xvfb; destroyed from outside or cut off from its
# display it ends in one line with the report; with no display the line names the one tried.
# Usage: e2e_window_life.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
watch=$bindir/x_watch
[ -x "$watch" ] || { echo "FAIL: $watch is not built (libxdamage-dev missing?)"; exit 1; }

# ---- no display: one line naming the display tried, nothing from Wayland's library --------
n=900
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
mkdir "$work/nodisp"
copy_data "$work/nodisp"
for wayland in "" wayland-9; do
    (cd "$work/nodisp" && unset SDL_VIDEODRIVER XDG_RUNTIME_DIR &&
        exec env DISPLAY=":$n" WAYLAND_DISPLAY="$wayland" "$bindir/grapher" >"$work/nodisp.out" 2>"$work/nodisp.err")
    rc=$?
    what="no display at :$n${wayland:+ and $wayland}"
    [ "$rc" = 2 ] || fail "$what: status $rc, not 2"
    [ "$(wc -l <"$work/nodisp.err")" = 1 ] || fail "$what: not one line: $(cat "$work/nodisp.err")"
    grep -q "DISPLAY=:$n" "$work/nodisp.err" || fail "$what: the display is not named: $(cat "$work/nodisp.err")"
    grep -q "XDG_RUNTIME_DIR" "$work/nodisp.err" && fail "$what: Wayland's complaint: $(cat "$work/nodisp.err")"
    [ -s "$work/nodisp.out" ] && fail "$what: the program started: $(cat "$work/nodisp.out")"
done

xvfb_start 800x600
screen_w=800
screen_h=600

# Starts grapher with host options $@ in a fresh run directory ($run); with a watch of the
# windows mapped meanwhile (into $run/maps) when watch_maps is set, and the environment
# settings in grapher_env.  Waits for its window (wid) with a title matching $title_re.
start_grapher() {
    run=$(mktemp -d "$work/run.XXXX")
    copy_data "$run"
    watch_pid=
    if [ -n "${watch_maps:-}" ]; then
        "$watch" maps 8 >"$run/maps" &
        watch_pid=$!
        for _ in $(seq 50); do
            grep -q ready "$run/maps" 2>/dev/null && break
            sleep 0.1
        done
    fi
    window_start "$run" "$title_re" "$@" ||
        { fail "no window '$title_re' with $*: $(cat "$run/err")"; return 1; }
}
stop_grapher() {
    if [ -n "$child_pid" ]; then
        kill -TERM "$child_pid" 2>/dev/null
        wait_or_kill 50 || fail "grapher did not end"
    fi
    if [ -n "$watch_pid" ]; then
        kill "$watch_pid" 2>/dev/null
        wait "$watch_pid" 2>/dev/null
    fi
}
geometry() {
    local info
    info=$(xwininfo -id "$1")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}
check_inside() {  # what l r t b: the window and its frame's extents lie on the screen
    geometry "$wid"
    [ $((X - $2)) -ge 0 ] && [ $((Y - $4)) -ge 0 ] &&
        [ $((X + WIDTH + $3)) -le $screen_w ] && [ $((Y + HEIGHT + $5)) -le $screen_h ] ||
        fail "$1: window ${WIDTH}x$HEIGHT+$X+$Y (frame $2 $3 $4 $5) is not inside the screen"
}
# setvidmode(4): the default card's 1024 x 768 mode, larger than this screen.
big_mode() {
    xdotool windowfocus --sync "$wid"
    type_slowly 'setvidmode(4)'
    tap Return
    local big
    big=$(window_title --match vesa 1024 768)
    timeout 10 xdotool search --sync --onlyvisible --name "$big" >/dev/null ||
        { fail "$1: setvidmode(4) gave no 1024x768 window"; return 1; }
    sleep 1
}

# ---- mapped once, at the plot's size and place ---------------------------------------------
# Mode 13h on 800 x 600: x2 is the largest whole factor within nine tenths of the screen.
# The window is kept hidden through the start-up text screen (640 x 400 at x1), so no map
# of that size may come first.
watch_maps=1
title_re=$title_13h
if start_grapher; then
    sleep 1
    stop_grapher
    maps=$(grep '^map ' "$run/maps")
    [ "$(wc -l <<<"$maps")" = 1 ] || fail "start-up: not one map: $(tr '\n' ';' <<<"$maps")"
    [ "$(head -n1 <<<"$maps")" = "map 640x400+80+100" ] ||
        fail "start-up: the first map is '$(head -n1 <<<"$maps")', not the plot's 640x400+80+100"
fi
if start_grapher --fullscreen; then
    sleep 1
    stop_grapher
    maps=$(grep '^map ' "$run/maps")
    [ "$maps" = "map ${screen_w}x$screen_h+0+0" ] || fail "--fullscreen: maps '$(tr '\n' ';' <<<"$maps")'"
fi
watch_maps=

# ---- a mode larger than the screen is shrunk to fit, and --scale says what it got -----------
if start_grapher --scale 2; then
    if big_mode "no window manager"; then
        check_inside "1024x768 on 800x600" 0 0 0 0
        [ "${WIDTH}x$HEIGHT" = 800x600 ] || fail "1024x768 on 800x600: window ${WIDTH}x$HEIGHT, not 800x600"
        # Nearest-neighbour: the shrunk picture holds only colours of the frame, no blends.
        import -window "$wid" "$work/shrunk.png" || fail "import of the shrunk window failed"
        colours=$(convert "$work/shrunk.png" -format '%k' info:)
        [ "$colours" -le 16 ] || fail "1024x768 on 800x600: $colours colours, the picture was filtered"
    fi
    want="grapher: --scale 2 does not fit the 800x600 screen for a 1024x768 frame; using 0.78 (scaled down to fit)"
    [ "$(grep -c -x -F -- "$want" "$run/err")" = 1 ] || fail "--scale 2: not once '$want': $(cat "$run/err")"
    stop_grapher
fi

# ---- only frames that changed are drawn, without a GL driver ------------------------------
# The console's cursor blinks: some frames change, most do not.  With the console closed on a
# still plot nothing changes.  GRAPHER_SPIN draws every frame: the count sees drawing at all.
draws() {  # SECONDS: the window's drawing requests in that time
    "$watch" damage "$wid" "$1" | sed -n 's/^damage //p'
}
title_re=$title_13h
if start_grapher; then
    sleep 1.5
    open=$(draws 3)
    [ "$open" -ge 1 ] && [ "$open" -le 60 ] ||
        fail "console open: $open draws in 3 s, not the blink's few (of 210 frames)"
    gl=$(grep -E 'dri\.so|libGLX_mesa|libEGL_mesa|libgallium' "/proc/$child_pid/maps" | awk '{print $6}' | sort -u)
    [ -z "$gl" ] || fail "a GL driver is loaded under Xvfb: $gl"
    xdotool windowfocus --sync "$wid"
    type_slowly 'sin(x)*x'
    tap grave
    sleep 2
    closed=$(draws 3)
    [ "$closed" -le 1 ] || fail "console closed: $closed draws in 3 s of a still plot"
    stop_grapher
fi
if grapher_env=GRAPHER_SPIN=1 start_grapher; then
    sleep 1
    spun=$(draws 2)
    [ "$spun" -ge 50 ] || fail "GRAPHER_SPIN: only $spun draws in 2 s: the count does not see drawing"
    stop_grapher
fi

# ---- destroyed by another client: one line, the report, as a close -------------------------
close_from_outside() {  # what
    xdotool windowclose "$wid"
    wait_or_kill 50 || { fail "$1: windowclose did not end grapher"; return; }
    [ "$rc" = 0 ] || fail "$1: windowclose: status $rc, not 0"
    [ "$(cat "$run/err")" = "grapher: the window was destroyed by another program" ] ||
        fail "$1: windowclose: stderr is '$(cat "$run/err")'"
    grep -Eq '^-?[0-9]+,[0-9a-f]+$' "$run/out" || fail "$1: windowclose: no exit report: '$(cat "$run/out")'"
}
if start_grapher; then
    sleep 0.5
    close_from_outside "no window manager"
fi

# ---- with a window manager: the shrunk window and its frame on the screen ------------------
if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
    watch_maps=1
    if start_grapher; then
        sleep 0.5
        extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
        read -r l r t b <<<"${extents:-0 0 0 0}"
        [ -n "$extents" ] || fail "openbox: no frame extents on the window"
        # The frame is mapped once, already centred with the frame it got.
        maps=$(grep '^map ' "$run/maps")
        [ "$(wc -l <<<"$maps")" = 1 ] || fail "openbox: not one map: $(tr '\n' ';' <<<"$maps")"
        read -r fw fh fx fy < <(head -n1 <<<"$maps" | sed 's/^map \([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\)$/\1 \2 \3 \4/')
        dx=$((2 * fx + fw - screen_w))
        dy=$((2 * fy + fh - screen_h))
        [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "openbox: first mapped at ${fw}x$fh+$fx+$fy, not centred"
        if big_mode "openbox"; then
            check_inside "openbox 1024x768 on 800x600" "$l" "$r" "$t" "$b"
            echo "openbox: 1024x768 shown in ${WIDTH}x$HEIGHT+$X+$Y, frame extents $l $r $t $b"
        fi
        close_from_outside "openbox"
        stop_grapher
    fi
    title_re=$title_13h
    if start_grapher --fullscreen; then
        sleep 1
        stop_grapher
        maps=$(grep '^map ' "$run/maps")
        [ "$(wc -l <<<"$maps")" = 1 ] || fail "openbox --fullscreen: not one map: $(tr '\n' ';' <<<"$maps")"
    fi
    watch_maps=
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
else
    echo "openbox is not installed: the window-manager case is skipped"
fi

# ---- the display goes away: one line, the report ----------------------------------------
if start_grapher; then
    sleep 0.5
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    wait_or_kill 50 || fail "a lost display did not end grapher"
    [ "$rc" = 1 ] || fail "lost display: status $rc, not 1"
    [ "$(wc -l <"$run/err")" = 1 ] && grep -q "^grapher: lost the connection to the display (DISPLAY=$DISPLAY)$" "$run/err" ||
        fail "lost display: stderr is '$(cat "$run/err")'"
    grep -Eq '^-?[0-9]+,[0-9a-f]+$' "$run/out" || fail "lost display: no exit report: '$(cat "$run/out")'"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "window life: all checks passed"
