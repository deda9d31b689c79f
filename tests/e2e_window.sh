#!/usr/bin/env bash
# e2e_window.sh -- the SDL window under a private X server: the probe program sets mode 13h
# and draws stripes; the window's screenshot must show them through the DAC, scaled crisp,
# resized for the mode, at 4:3 with --aspect; keys sent to the window must arrive as set-1
# bytes, a held key repeating at most once a frame; without a display the host must refuse
# with status 2.
# Usage: e2e_window.sh PATH/TO/host_probe.  Exit 77 (skipped) only when Xvfb is missing.
set -u
probe=$1

. "$(dirname "$0")/xvfb.sh"

# ---- no display: one line, a hint, status 2, before the program starts ------------------
(unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; GRAPHER_PROBE=pattern "$probe" \
    >"$work/nodisp.out" 2>"$work/nodisp.err")
rc=$?
[ "$rc" = 2 ] || fail "no display: status $rc, not 2"
[ "$(wc -l <"$work/nodisp.err")" = 1 ] || fail "no display: not one line: $(cat "$work/nodisp.err")"
grep -q -- "--headless" "$work/nodisp.err" || fail "no display: no --headless hint"
[ -s "$work/nodisp.out" ] && fail "no display: the program started: $(cat "$work/nodisp.out")"

# ---- the X server ------------------------------------------------------------------------
xvfb_start

# 8-bit value of a 6-bit DAC component, as the renderer computes it.
dac8() { echo $((($1 * 255 + 31) / 63)); }
# The probe's palette: index -> "r g b" (6-bit).
pal=("0 0 0" "63 0 0" "0 63 0" "0 0 63" "63 63 0" "0 63 63" "63 0 63" "21 42 63" "10 20 30" "32 16 1")
expect_rgb() {  # index -> "R G B" (8-bit)
    set -- ${pal[$1]}
    echo "$(dac8 "$1") $(dac8 "$2") $(dac8 "$3")"
}
# The pixel (x, y) of a raw RGB screenshot of width w, as "R G B".
pixel() {  # file w x y
    od -An -tu1 -j $((($4 * $2 + $3) * 3)) -N3 "$1" | tr -s ' ' | sed 's/^ //; s/ $//'
}

# Starts the probe with host options $@, waits for its mode 13h window, screenshots it into
# $work/shot.rgb and sets shot_w, shot_h and wid.
start_probe() {
    GRAPHER_PROBE=pattern "$probe" "$@" >"$work/probe.out" 2>"$work/probe.err" &
    child_pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_13h" |
        head -n1)
    if [ -z "$wid" ]; then
        fail "no mode 13h window with $*: $(cat "$work/probe.err")"
        return 1
    fi
    sleep 0.5  # a few presented frames at the mode's size
    import -window "$wid" "$work/shot.png" || { fail "import failed"; return 1; }
    read -r shot_w shot_h < <(convert "$work/shot.png" -format '%w %h' info:)
    convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
}

# ---- crisp integer scaling, resized from the text screen to the mode ---------------------
if start_probe --scale 2; then
    [ "$shot_w x $shot_h" = "640 x 400" ] || fail "--scale 2 window is $shot_w x $shot_h, not 640 x 400"
    # Each stripe's middle, and both sides of every stripe edge and of the band's edge.
    for i in 1 2 3 4 5 6 7 8; do
        sx=$(((i - 1) * 40))
        for x in $((2 * sx + 40)) $((2 * sx)) $((2 * sx + 79)); do
            for y in 0 181 359; do
                got=$(pixel "$work/shot.rgb" "$shot_w" "$x" "$y")
                want=$(expect_rgb "$i")
                [ "$got" = "$want" ] || fail "stripe $i at ($x,$y): $got, want $want"
            done
        done
    done
    for x in 0 333 639; do
        for y in 360 399; do
            got=$(pixel "$work/shot.rgb" "$shot_w" "$x" "$y")
            [ "$got" = "$(expect_rgb 9)" ] || fail "band at ($x,$y): $got, want $(expect_rgb 9)"
        done
    done

    # ---- keys: X keycode = set-1 code + 8 for the main block ---------------------------
    xdotool windowfocus --sync "$wid"
    # key left of 1, left Shift, right Shift, F12, a, grey Up (evdev 111), then Esc (by
    # name: a lone digit would be read as the keysym of that digit)
    for k in 49 50 62 96 38 111; do
        xdotool key "$k"
        sleep 0.1
    done
    xdotool key Escape
    wait_or_kill 50 || fail "Esc did not end the probe"
    [ "$rc" = 0 ] || fail "Esc: probe status $rc, not 0"
    got=$(awk '$1 == "key" { printf "%s ", $3 }' "$work/probe.out")
    want="29 a9 2a aa 36 b6 58 d8 1e 9e e0 48 e0 c8 01 "
    # Esc's release may come in the same frame as its press, before the probe ends.
    [ "$got" = "$want" ] || [ "$got" = "${want}81 " ] || fail "scan codes: '$got', want '$want'"
    grep -q "^exit handler after" "$work/probe.out" || fail "the exit handler did not run"
fi

# ---- 4:3 aspect: 320 x 200 shown as 640 x 480 -----------------------------------------
if start_probe --scale 2 --aspect; then
    [ "$shot_w x $shot_h" = "640 x 480" ] || fail "--aspect window is $shot_w x $shot_h, not 640 x 480"
    for i in 1 4 8; do
        x=$((2 * (i - 1) * 40 + 40))
        for y in 10 200 420; do  # away from the stripes' bottom, where rows blend
            got=$(pixel "$work/shot.rgb" "$shot_w" "$x" "$y")
            [ "$got" = "$(expect_rgb "$i")" ] || fail "aspect stripe $i at ($x,$y): $got"
        done
    done
    # The band fills the last tenth: 48 rows of 480.
    got=$(pixel "$work/shot.rgb" "$shot_w" 320 470)
    [ "$got" = "$(expect_rgb 9)" ] || fail "aspect band at (320,470): $got"
    # Horizontal edges stay sharp: the last column of stripe 1 and the first of stripe 2.
    [ "$(pixel "$work/shot.rgb" "$shot_w" 79 200)" = "$(expect_rgb 1)" ] || fail "aspect edge blurred (79)"
    [ "$(pixel "$work/shot.rgb" "$shot_w" 80 200)" = "$(expect_rgb 2)" ] || fail "aspect edge blurred (80)"
    # A quit request (SDL turns SIGTERM into the same event as closing the window) ends
    # the program through the exit path with status 0.
    kill -TERM "$child_pid"
    wait_or_kill 50 || fail "quit did not end the probe"
    [ "$rc" = 0 ] || fail "quit: probe status $rc, not 0"
    grep -q "^exit handler after" "$work/probe.out" || fail "quit: the exit handler did not run"
    # A headless --shot at the same scale and aspect is the picture this window shows: the
    # same size, and within a step of rounding where the filter blends rows.
    if GRAPHER_PROBE=pattern "$probe" --headless -e '' --scale 2 --aspect --shot "$work/aspect.png" \
        >/dev/null 2>"$work/shot.err"; then
        read -r aw ah < <(convert "$work/aspect.png" -format '%w %h' info:)
        [ "$aw x $ah" = "$shot_w x $shot_h" ] || fail "--shot --aspect is $aw x $ah, the window $shot_w x $shot_h"
        differ=$(compare -metric AE -fuzz 1% "$work/shot.png" "$work/aspect.png" null: 2>&1)
        [ "$differ" = 0 ] || fail "--shot --aspect differs from the window in $differ pixels"
    else
        fail "--shot --aspect failed: $(cat "$work/shot.err")"
    fi
fi

# ---- a held key: the keyboard's repeats at most once a frame, then one release ----------
# A server that repeats a held key after 150 ms every 5 ms, faster than the probe's frames
# (about 100 a second).  Each frame takes at most one make of the key; its repeats are not
# mistaken for releases and presses of their own (no break until the key is let go), and
# nothing follows the release.
xvfb_start 1280x1024 150 5
if start_probe --scale 1; then
    xdotool windowfocus --sync "$wid"
    xdotool keydown a
    sleep 1
    xdotool keyup a
    sleep 0.3
    xdotool key Escape
    wait_or_kill 50 || fail "held key: Esc did not end the probe"
    bytes=$(awk '$1 == "key" && ($3 == "1e" || $3 == "9e") { print $2, $3 }' "$work/probe.out")
    makes=$(grep -c ' 1e$' <<<"$bytes")
    most=$(awk '$2 == "1e" { n[$1]++ } END { m = 0; for (f in n) if (n[f] > m) m = n[f]; print m }' <<<"$bytes")
    [ "$most" = 1 ] || fail "held key: $most makes of a in one frame"
    [ "$makes" -ge 10 ] || fail "held key: $makes makes in a second of holding, the repeats did not come"
    [ "$(grep -c ' 9e$' <<<"$bytes")" = 1 ] || fail "held key: not one release: $(tr '\n' ';' <<<"$bytes")"
    [ "$(tail -n1 <<<"$bytes" | cut -d' ' -f2)" = 9e ] || fail "held key: a make after the release"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "window: all checks passed"
