#!/usr/bin/env bash
# e2e_plotter_window.sh -- grapher in its SDL window under a private X server: keys typed
# with xdotool make the graph of x appear, a screenshot of the window shows the diagonal
# over the grid, and Esc with the console closed ends the program with status 0 and the
# report.  Usage: e2e_plotter_window.sh BINDIR RUNDIR.  Exit 77 (skipped) without Xvfb.
set -u
bindir=$1
rundir=$2

. "$(dirname "$0")/xvfb.sh"
xvfb_start

mkdir "$work/run"
copy_data "$work/run"
(cd "$work/run" && exec "$bindir/grapher" --scale 2 >"$work/out" 2>"$work/err") &
child_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "$title_13h" | head -n1)
[ -n "$wid" ] || { echo "FAIL: no 320x200 window: $(cat "$work/err")"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$wid"
tap x
sleep 1
import -window "$wid" "$work/shot.png" || fail "import failed"
read -r w h < <(convert "$work/shot.png" -format '%w %h' info:)
[ "$w x $h" = "640 x 400" ] || fail "window is $w x $h, not 640 x 400"
convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
pixel() {  # x y of the 320 x 200 frame, read at the middle of its 2 x 2 block
    od -An -tu1 -j $((((2 * $2 + 1) * w + 2 * $1 + 1) * 3)) -N3 "$work/shot.rgb" | tr -s ' ' | sed 's/^ //; s/ $//'
}
# The curve's dark grey (6-bit 8), the axes' mid grey (32), the white background (63).
dark="32 32 32"
for i in 80 100 120 140 200 220; do
    y=$((260 - i))
    got=$(pixel "$i" "$y")
    [ "$got" = "$dark" ] || fail "diagonal at ($i,$y): $got, want $dark"
done
[ "$(pixel 8 100)" = "130 130 130" ] || fail "x axis at (8,100): $(pixel 8 100)"
[ "$(pixel 100 150)" = "255 255 255" ] || fail "background at (100,150): $(pixel 100 150)"
# The console's panel is at the top: not the plot's white.
[ "$(pixel 200 20)" != "255 255 255" ] || fail "no console panel at the top"

# Close the console (the key left of 1), let it slide up, then Esc ends the program.
tap grave
sleep 1.5
tap Escape
wait_or_kill 50 || fail "Esc did not end grapher"
[ "$rc" = 0 ] || fail "Esc: status $rc, not 0 ($(cat "$work/err"))"
grep -Eq '^-?[0-9]+,[0-9a-f]+$' "$work/out" || fail "no exit report: '$(cat "$work/out")'"

# -e types its text at start in the window too: exit(12+34) ends the program with no key
# pressed.  --shot belongs to headless runs: with the window it is refused before it opens.
(cd "$work/run" && exec timeout 30 "$bindir/grapher" --scale 1 -e 'exit(12+34)' >"$work/out2" 2>"$work/err2")
rc=$?
[ "$rc" = 46 ] || fail "-e 'exit(12+34)' in the window: status $rc, not 46 ($(cat "$work/err2"))"
grep -Eq '^-?[0-9]+,[0-9a-f]+$' "$work/out2" || fail "-e run: no exit report: '$(cat "$work/out2")'"
(cd "$work/run" && exec "$bindir/grapher" -e 'sin(x)' --shot w.png >/dev/null 2>"$work/err3")
rc=$?
[ "$rc" = 2 ] || fail "--shot with the window: status $rc, not 2"
[ ! -e "$work/run/w.png" ] || fail "--shot with the window wrote a file"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "plotter window: all checks passed"
