#!/usr/bin/env bash
# mcon_window.sh -- the SDL window shows the machine's text screen in mode 03h: the probe
# paints it with MCls and MPrint (see mcon_probe_main.cpp); the window's screenshot must show
# the cells through the DAC, the wrap past column 79 and the cursor after the last cell, and
# keys typed into the window must come back from the BIOS.
# Usage: mcon_window.sh PATH/TO/mcon_probe.  Exit 77 (skipped) only when Xvfb is missing.
set -u
probe=$1

. "$(dirname "$0")/xvfb.sh"
xvfb_start

dac8() { echo $((($1 * 255 + 31) / 63)); }
blue="0 0 $(dac8 40)"
red="$(dac8 63) $(dac8 8) $(dac8 8)"
yellow="$(dac8 8) $(dac8 63) $(dac8 16)"
white="255 255 255"
pixel() {  # file w x y -> "R G B"
    od -An -tu1 -j $((($4 * $2 + $3) * 3)) -N3 "$1" | tr -s ' ' | sed 's/^ //; s/ $//'
}
# The middle of text cell (col, row) and a given scan line of it, in window pixels.
cell() {  # col row [line]
    pixel "$work/shot.rgb" "$shot_w" $(($1 * 8 + 4)) $(($2 * 16 + ${3:-8}))
}

"$probe" --scale 1 >"$work/probe.out" 2>"$work/probe.err" &
child_pid=$!
title_text=$(window_title --match text 3)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_text" | head -n1)
if [ -z "$wid" ]; then
    fail "no text mode window: $(cat "$work/probe.err")"
else
    sleep 0.5
    import -window "$wid" "$work/shot.png" || fail "import failed"
    read -r shot_w shot_h < <(convert "$work/shot.png" -format '%w %h' info:)
    convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
    [ "$shot_w x $shot_h" = "640 x 400" ] || fail "window is $shot_w x $shot_h, not 640 x 400"
    grep -q '^probe ready 5 6$' "$work/probe.out" || fail "cursor not at (5,6): $(cat "$work/probe.out")"

    # The full blocks: all of row 5, then the first five cells of row 6.
    for c in 0 1 40 78 79; do
        [ "$(cell "$c" 5)" = "$red" ] || fail "block at ($c,5): $(cell "$c" 5), want $red"
    done
    for c in 0 4; do
        [ "$(cell "$c" 6)" = "$red" ] || fail "wrapped block at ($c,6): $(cell "$c" 6), want $red"
    done
    # Cleared cells show the blue background; the cursor underlines cell (5,6) in white.
    for rc in "5 6" "6 6" "0 0" "79 24" "40 12" "0 4" "79 6"; do
        set -- $rc
        [ "$(cell "$1" "$2")" = "$blue" ] || fail "cleared cell ($1,$2): $(cell "$1" "$2"), want $blue"
    done
    [ "$(cell 5 6 14)" = "$white" ] || fail "no cursor under (5,6): $(cell 5 6 14)"
    [ "$(cell 6 6 14)" = "$blue" ] || fail "cursor also under (6,6)"
    [ "$(cell 5 6 2)" = "$blue" ] || fail "cursor cell (5,6) top: $(cell 5 6 2)"
    # The yellow text: its 17 cells of row 1 hold yellow pixels, the cells around it none.
    count_yellow() {  # x y w h
        convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -depth 8 rgb:- | od -An -tu1 -v |
            tr -s ' ' '\n' | sed '/^$/d' | paste - - - | awk -v want="$yellow" '
                { if ($1 " " $2 " " $3 == want) n++ } END { print n + 0 }'
    }
    n=$(count_yellow 16 16 136 16)
    [ "$n" -gt 100 ] || fail "text in row 1: $n yellow pixels"
    n=$(count_yellow 0 0 640 16)
    [ "$n" = 0 ] || fail "row 0: $n yellow pixels"
    n=$(count_yellow 152 16 488 16)
    [ "$n" = 0 ] || fail "row 1 past the text: $n yellow pixels"

    # Keys typed into the window come back through the BIOS: a, then Esc ends the probe.
    xdotool windowfocus --sync "$wid"
    xdotool key a
    sleep 0.3
    xdotool key Escape
    if wait_or_kill 50; then
        [ "$rc" = 0 ] || fail "Esc: probe status $rc, not 0"
    else
        fail "Esc did not end the probe: $(cat "$work/probe.out")"
    fi
    got=$(awk '$1 == "key" { printf "%s ", $2 }' "$work/probe.out")
    [ "$got" = "1e61 011b " ] || fail "keys: '$got', want '1e61 011b '"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "text-mode window: all checks passed"
