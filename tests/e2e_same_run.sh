#!/usr/bin/env bash
# e2e_same_run.sh -- the headless machine runs on a virtual clock: the same key script gives
# the same frames twice, down to the frame times the program measured ($time on screen).
set -euo pipefail
bin=$1 run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/keys" <<'KEYS'
type sin(x+$time)*x
wait 7
type con_printff("%.9f",$time)
key enter
wait 3
key f12
wait 2
KEYS
for n in 1 2; do
    mkdir "$work/$n"
    cp "$run/c.cf" "$run/a.cfg" "$run/a2.cfg" "$work/$n/"
    (cd "$work/$n" && "$bin" --headless --keys "$work/keys" --max-frames 120 >report 2>&1) || [ $? = 124 ]
    shots=("$work/$n"/screenshoot*.bmp)
    [ -f "${shots[0]}" ] || { echo "run $n wrote no screenshot"; exit 1; }
    mv "${shots[0]}" "$work/$n/shot.bmp"
done
cmp "$work/1/shot.bmp" "$work/2/shot.bmp"
cmp "$work/1/report" "$work/2/report"
echo "same frames, same report: $(cat "$work/1/report")"
