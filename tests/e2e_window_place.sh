#!/usr/bin/env bash
# e2e_window_place.sh -- where grapher's window sits on a 1280 x 1024 screen: centred at start,
# wholly inside the screen for every mode, --scale lowered to what fits with one line on
# stderr for each mode that needs it, a moved window keeping its centre at a mode change, a resized one letterboxed,
# Alt+Enter there and back, --fullscreen showing the whole frame letterboxed (the screen
# against the run's own F12 screenshot through the DAC rule) also with --aspect, and under
# openbox the window manager's frame inside and centred too.
# Usage: e2e_window_place.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
xvfb_start
screen_w=1280
screen_h=1024

# Starts grapher with host options $@ in a fresh copy of the run directory ($run), and waits
# for a visible window whose title matches $title_re; sets wid.
start_grapher() {
    run=$(mktemp -d "$work/run.XXXX")
    copy_data "$run"
    window_start "$run" "$title_re" "$@" ||
        { fail "no window '$title_re' with $*: $(cat "$run/err")"; return 1; }
    sleep 0.5
}
stop_grapher() {
    [ -n "$child_pid" ] || return 0
    kill -TERM "$child_pid" 2>/dev/null
    wait_or_kill 50 || fail "grapher did not end"
}
# Sets X Y WIDTH HEIGHT of the window's client area, in screen coordinates.  xwininfo, not
# xdotool getwindowgeometry: under a reparenting window manager the latter counts the
# frame's offset twice.
geometry() {
    local info
    info=$(xwininfo -id "$1")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}
# The largest whole factor whose window of w x h takes at most nine tenths of the screen.
fitting_scale() {
    local s=1
    while [ $(((s + 1) * $1 * 10)) -le $((screen_w * 9)) ] &&
        [ $(((s + 1) * $2 * 10)) -le $((screen_h * 9)) ] && [ $s -lt 16 ]; do
        s=$((s + 1))
    done
    echo $s
}
# Checks that the window (client plus frame extents l r t b) lies wholly on the screen.
check_inside() {  # what l r t b
    geometry "$wid"
    [ $((X - $2)) -ge 0 ] && [ $((Y - $4)) -ge 0 ] &&
        [ $((X + WIDTH + $3)) -le $screen_w ] && [ $((Y + HEIGHT + $5)) -le $screen_h ] ||
        fail "$1: window ${WIDTH}x${HEIGHT}+$X+$Y (frame $2 $3 $4 $5) is not inside the screen"
}
check_centred() {  # what [l r t b: the frame's extents]
    geometry "$wid"
    local l=${2:-0} r=${3:-0} t=${4:-0} b=${5:-0}
    local dx=$((2 * (X - l) + WIDTH + l + r - screen_w)) dy=$((2 * (Y - t) + HEIGHT + t + b - screen_h))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
        fail "$1: window ${WIDTH}x${HEIGHT}+$X+$Y is not centred"
}
# The mode's frame size from the window's title ("grapher - 640x400 VESA mode 100h").
title_size() {
    window_title --size "$(xdotool getwindowname "$wid")"
}

# ---- the default window: the largest scale that fits, centred -------------------------
title_re=$title_13h
if start_grapher; then
    s=$(fitting_scale 320 200)
    geometry "$wid"
    [ "${WIDTH}x$HEIGHT" = "$((320 * s))x$((200 * s))" ] ||
        fail "default: window ${WIDTH}x$HEIGHT, not scale $s of 320x200"
    check_inside default 0 0 0 0
    check_centred default
    [ -s "$run/err" ] && fail "default: stderr is not empty: $(cat "$run/err")"
    # Alt+Enter switches to full screen and back to the same place, as a quick tap too.
    xdotool windowfocus --sync "$wid"
    geometry "$wid"
    before="${WIDTH}x$HEIGHT+$X+$Y"
    for round in 1 2; do
        xdotool key alt+Return
        sleep 1
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT+$X+$Y" = "${screen_w}x$screen_h+0+0" ] ||
            fail "Alt+Enter $round: window ${WIDTH}x$HEIGHT+$X+$Y, not the whole screen"
        xdotool key alt+Return
        sleep 1
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT+$X+$Y" = "$before" ] ||
            fail "Alt+Enter $round back: window ${WIDTH}x$HEIGHT+$X+$Y, not $before"
    done
    # Resized by the user, the window shows the frame at the largest whole factor that fits,
    # centred on black: 1000 x 700 holds 3 x 320 x 200 with bars of 20 and 50.
    xdotool windowsize --sync "$wid" 1000 700
    sleep 0.5
    import -window "$wid" "$work/resized.png" || fail "import of the resized window failed"
    convert "$work/resized.png" -depth 8 "rgb:$work/resized.rgb"
    px() { od -An -tu1 -j $((($2 * 1000 + $1) * 3)) -N3 "$work/resized.rgb" | tr -s ' ' | sed 's/^ //; s/ $//'; }
    for xy in "0 0" "19 350" "980 350" "500 49" "500 650" "999 699"; do
        [ "$(px $xy)" = "0 0 0" ] || fail "resized: ($xy) is $(px $xy), not the black bar"
    done
    for xy in "20 400" "979 400" "600 600"; do
        [ "$(px $xy)" != "0 0 0" ] || fail "resized: ($xy) is black, not the frame"
    done
    stop_grapher
fi

# ---- --scale 6: lowered to what fits, said once; a mode change keeps the centre --------
if start_grapher --scale 6; then
    s=$(fitting_scale 320 200)
    geometry "$wid"
    [ "${WIDTH}x$HEIGHT" = "$((320 * s))x$((200 * s))" ] ||
        fail "--scale 6: window ${WIDTH}x$HEIGHT, not scale $s of 320x200"
    check_inside "--scale 6" 0 0 0 0
    check_centred "--scale 6"
    grep -q -- "--scale 6 does not fit" "$run/err" || fail "--scale 6: no line on stderr: $(cat "$run/err")"
    # Moved by the user partly off the screen (as a window manager would let it), the window
    # keeps its centre at the next size change, pulled back just inside: across it is pulled
    # in, down it keeps its centre.
    xdotool windowmove --sync "$wid" 900 100
    sleep 0.3
    geometry "$wid"
    moved_cx=$((X + WIDTH / 2))
    moved_cy=$((Y + HEIGHT / 2))
    xdotool windowfocus --sync "$wid"
    type_slowly 'setvidmode(1)'
    tap Return
    title_re=$title_vesa
    mode_wid=$(timeout 10 xdotool search --sync --onlyvisible --name "$title_re" | head -n1)
    if [ -z "$mode_wid" ]; then
        fail "setvidmode(1): no VESA window: $(xdotool getwindowname "$wid")"
    else
        sleep 0.5
        read -r fw fh < <(title_size)
        s=$(fitting_scale "$fw" "$fh")
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT" = "$((fw * s))x$((fh * s))" ] ||
            fail "setvidmode(1): window ${WIDTH}x$HEIGHT, not scale $s of ${fw}x$fh"
        check_inside "setvidmode(1)" 0 0 0 0
        echo "setvidmode(1): ${fw}x$fh at scale $s: window ${WIDTH}x$HEIGHT+$X+$Y"
        want_x=$((moved_cx - WIDTH / 2))
        want_y=$((moved_cy - HEIGHT / 2))
        [ $want_x -gt $((screen_w - WIDTH)) ] && want_x=$((screen_w - WIDTH))
        [ $want_y -gt $((screen_h - HEIGHT)) ] && want_y=$((screen_h - HEIGHT))
        [ $want_x -lt 0 ] && want_x=0
        [ $want_y -lt 0 ] && want_y=0
        [ "$X,$Y" = "$want_x,$want_y" ] ||
            fail "setvidmode(1): window at $X,$Y, not $want_x,$want_y (centre $moved_cx,$moved_cy kept, clamped)"
    fi
    # One line for each mode that cannot have the factor, naming the factor it got; none
    # for the start-up text screen, which is never shown.
    s13=$(fitting_scale 320 200)
    for want in "320x200 frame; using $s13" "${fw:-640}x${fh:-400} frame; using ${s:-1}"; do
        n=$(grep -c -x -- "grapher: --scale 6 does not fit the ${screen_w}x$screen_h screen for a $want" "$run/err")
        [ "$n" = 1 ] || fail "--scale 6: '$want' said $n times: $(cat "$run/err")"
    done
    lines=$(wc -l <"$run/err")
    [ "$lines" = 2 ] || fail "--scale 6: $lines lines on stderr, not two: $(cat "$run/err")"
    stop_grapher
fi

# ---- --fullscreen without a window manager: the whole frame, letterboxed ---------------
title_re=$title_13h
if start_grapher --fullscreen; then
    geometry "$wid"
    [ "${WIDTH}x$HEIGHT+$X+$Y" = "${screen_w}x$screen_h+0+0" ] ||
        fail "--fullscreen: window ${WIDTH}x$HEIGHT+$X+$Y, not the whole screen"
    xdotool windowfocus --sync "$wid"
    # With the console closed nothing on the screen moves; the screen is taken before F12,
    # whose message opens the console again.  Two takes that agree show it is still.
    tap grave
    sleep 1.5
    import -window root "$work/root0.png" || fail "import of the screen failed"
    sleep 0.3
    import -window root "$work/root.png" || fail "import of the screen failed"
    cmp -s <(convert "$work/root0.png" rgb:-) <(convert "$work/root.png" rgb:-) ||
        fail "--fullscreen: the screen still changes with the console closed"
    tap F12
    shot=
    for _ in $(seq 30); do
        shot=$(ls "$run"/screenshoot*.bmp 2>/dev/null | head -n1)
        [ -n "$shot" ] && break
        sleep 0.1
    done
    if [ -z "$shot" ]; then
        fail "--fullscreen: F12 wrote no screenshot"
    else
        # The largest whole factor of 320 x 200 on the screen, centred.
        f=$((screen_w / 320))
        [ $((screen_h / 200)) -lt $f ] && f=$((screen_h / 200))
        bw=$((320 * f))
        bh=$((200 * f))
        bx=$(((screen_w - bw) / 2))
        by=$(((screen_h - bh) / 2))
        convert "$shot" -depth 8 "rgb:$work/shot.rgb"
        convert "$work/root.png" -crop "${bw}x$bh+$bx+$by" +repage -sample 320x200\! -depth 8 \
            "rgb:$work/screen.rgb"
        # The screenshot stores each DAC component c as c x 4; the screen shows it as
        # (c x 255 + 31) / 63.
        bad=$(paste <(od -An -v -tu1 -w1 "$work/shot.rgb") <(od -An -v -tu1 -w1 "$work/screen.rgb") |
            awk 'NF != 2 { n++; next } { c = int($1 / 4); if (int((c * 255 + 31) / 63) != $2) n++ }
                 END { print n + 0 }')
        [ "$bad" = 0 ] || fail "--fullscreen: $bad colour components differ from the screenshot"
        # Each screen pixel of the box is its frame pixel's: no pixel is smeared.
        uniq=$(convert "$work/root.png" -crop "${bw}x$bh+$bx+$by" +repage -scale 320x200\! \
            -depth 8 rgb:- | cmp - "$work/screen.rgb" >/dev/null && echo same)
        [ "$uniq" = same ] || fail "--fullscreen: the frame is not scaled by whole pixels"
        # Outside the box, black.
        if [ "$by" -gt 0 ]; then
            for crop in "${screen_w}x$by+0+0" "${screen_w}x$((screen_h - by - bh))+0+$((by + bh))"; do
                max=$(convert "$work/root.png" -crop "$crop" +repage -format '%[max]' info:)
                [ "$max" = 0 ] || fail "--fullscreen: the bar $crop is not black ($max)"
            done
        fi
    fi
    stop_grapher
fi

# ---- --fullscreen --aspect: the 4:3 shape at the largest whole factor, letterboxed ------
if start_grapher --fullscreen --aspect; then
    f=$((screen_w / 320))
    [ $((screen_h / 240)) -lt $f ] && f=$((screen_h / 240))
    bh=$((240 * f))
    by=$(((screen_h - bh) / 2))
    import -window root "$work/aspect.png" || fail "import of the screen failed"
    band_max() {  # rows first..first+n-1 of the screen: their brightest component
        convert "$work/aspect.png" -crop "${screen_w}x$2+0+$1" +repage -format '%[max]' info:
    }
    [ "$(band_max 0 "$by")" = 0 ] || fail "--aspect full screen: the top bar is not black"
    [ "$(band_max $((by + bh)) $((screen_h - by - bh)))" = 0 ] ||
        fail "--aspect full screen: the bottom bar is not black"
    [ "$(band_max "$by" 1)" != 0 ] || fail "--aspect full screen: the frame does not start at row $by"
    [ "$(band_max $((by + bh - 1)) 1)" != 0 ] ||
        fail "--aspect full screen: the frame does not end at row $((by + bh - 1))"
    stop_grapher
fi

# ---- with a window manager: the frame it puts around the window stays on the screen -----
if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
    title_re=$title_13h
    if start_grapher; then
        extents=
        for _ in $(seq 30); do
            extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
            [ -n "$extents" ] && break
            sleep 0.1
        done
        sleep 0.5
        read -r l r t b <<<"${extents:-0 0 0 0}"
        [ -n "$extents" ] || fail "openbox: no frame extents on the window"
        check_inside "openbox" "$l" "$r" "$t" "$b"
        check_centred "openbox" "$l" "$r" "$t" "$b"
        echo "openbox: window ${WIDTH}x$HEIGHT+$X+$Y, frame extents $l $r $t $b"
        xdotool windowfocus --sync "$wid"
        geometry "$wid"
        before="${WIDTH}x$HEIGHT+$X+$Y"
        xdotool key alt+Return
        sleep 1
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT+$X+$Y" = "${screen_w}x$screen_h+0+0" ] ||
            fail "openbox: Alt+Enter gives ${WIDTH}x$HEIGHT+$X+$Y, not the whole screen"
        xdotool key alt+Return
        sleep 1
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT+$X+$Y" = "$before" ] ||
            fail "openbox: Alt+Enter back gives ${WIDTH}x$HEIGHT+$X+$Y, not $before"
        # A mode change keeps the frame's centre, so the window stays centred and inside.
        type_slowly 'setvidmode(1)'
        tap Return
        if timeout 10 xdotool search --sync --onlyvisible --name "$title_vesa" >/dev/null; then
            sleep 0.5
            check_inside "openbox setvidmode(1)" "$l" "$r" "$t" "$b"
            check_centred "openbox setvidmode(1)" "$l" "$r" "$t" "$b"
            echo "openbox setvidmode(1): window ${WIDTH}x$HEIGHT+$X+$Y"
        else
            fail "openbox setvidmode(1): no VESA window"
        fi
        stop_grapher
    fi
    if start_grapher --fullscreen; then
        geometry "$wid"
        [ "${WIDTH}x$HEIGHT+$X+$Y" = "${screen_w}x$screen_h+0+0" ] ||
            fail "openbox: --fullscreen gives ${WIDTH}x$HEIGHT+$X+$Y, not the whole screen"
        stop_grapher
    fi
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
else
    echo "openbox is not installed: the window-manager case is skipped"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "window place: all checks passed"
