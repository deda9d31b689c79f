#!/bin/sh
# make_icon.sh -- rebuilds the desktop icons assets/icons/grapher-{64,128,256}.png from the
# program's own plot.  Usage: assets/make_icon.sh BUILDDIR  (BUILDDIR/bin/grapher, BUILDDIR/run/c.cf)
#
# grapher runs headless at its default view (20 units across), draws sin(x)*x with the console
# closed and takes an F12 screenshot; the icons are the 128 x 128 square around the origin:
# as it is, doubled pixel for pixel, and halved with the lines thickened first so they stay
# visible at 64 x 64.
set -eu
BUILD=${1:?usage: make_icon.sh BUILDDIR}
BUILD=$(cd "$BUILD" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/run/c.cf" "$BUILD/run/a.cfg" "$BUILD/run/a2.cfg" "$WORK/"

# F12 with the console closed opens it again, so it is closed once more before Esc ends the run.
cat > "$WORK/icon.keys" <<'KEYS'
type sin(x)*x
key ~
wait 40
key f12
wait 2
key ~
wait 40
key esc
KEYS
(cd "$WORK" && "$BUILD/bin/grapher" --headless --keys icon.keys >/dev/null)
set -- "$WORK"/screenshoot*.bmp
[ -f "$1" ] || { echo "make_icon.sh: grapher wrote no screenshot" >&2; exit 1; }

# No time stamps in the files, so a rebuild from the same program gives the same bytes.
png="-strip -define png:exclude-chunks=date,time"
convert "$1" -crop 128x128+96+36 +repage $png "$HERE/icons/grapher-128.png"
convert "$1" -crop 128x128+96+36 +repage -filter point -resize 256x256 $png "$HERE/icons/grapher-256.png"
convert "$1" -crop 128x128+96+36 +repage -morphology Erode Square:1 -filter box -resize 64x64 $png \
    "$HERE/icons/grapher-64.png"
echo "wrote $HERE/icons/grapher-64.png, grapher-128.png, grapher-256.png"
