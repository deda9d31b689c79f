#!/bin/sh
# make_conbmp.sh -- rebuilds assets/conbmp.bmp, the console background whose palette is the
# program's palette.  Usage: assets/make_conbmp.sh BINDIR   (BINDIR holds sheetpack)
#
# The program inverts the palette at start-up and forces entry 0 to white, so the picture
# is designed as it should look on screen and stored negated.  On screen: a dark blue panel
# with a faint 16-pixel grid, edged at the bottom by dark grey, mid grey and black rows, so
# the palette holds the plot's black, mid grey and dark grey, and white console text reads
# well over all of it.  Entry 0 is kept unused: whatever it holds shows as white.
set -eu
BIN=${1:?usage: make_conbmp.sh BINDIR}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/sheet"

# 1. The picture as it should appear, 24-bit.
python3 - "$WORK/design.ppm" <<'PY'
import sys
W, H = 320, 200
top, bottom = (6, 10, 22), (22, 36, 64)
grid, accent = (30, 48, 80), (60, 96, 150)
rows = []
for y in range(H):
    t = y / (H - 1)
    base = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    row = []
    for x in range(W):
        c = base
        if x % 16 == 0 or (y - 4) % 16 == 0:
            c = grid
        if y == H - 5:
            c = accent
        row.append(c)
    rows.append(row)
rows[H - 4] = [(32, 32, 32)] * W    # dark grey
rows[H - 3] = [(128, 128, 128)] * W  # mid grey
rows[H - 2] = [(32, 32, 32)] * W
rows[H - 1] = [(0, 0, 0)] * W        # black edge against the white plot
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (W, H))
    f.write(bytes(v for row in rows for c in row for v in c))
PY

# 2. Stored negated, as a 24-bit bottom-up BMP with its pixels at offset 54.
convert "$WORK/design.ppm" -negate -type TrueColor BMP3:"$WORK/sheet/conbmp.bmp"

# 3. Pack into the sheet, convert the sheet to 8 bits, cut it back apart.
(cd "$WORK/sheet" && "$BIN/sheetpack" >/dev/null)
convert "$WORK/sheet/pbm.bmp" +dither -colors 255 -type Palette -compress None BMP3:"$WORK/pbm8.bmp"
# The converter writes only the colours it used and in its own order; the sheet format
# wants a full 256-entry palette, and entry 0 must stay free, so the used colours are moved to entries 1 and up.
python3 - "$WORK/pbm8.bmp" "$WORK/sheet/pbm.bmp" <<'PY'
import struct, sys
src = open(sys.argv[1], "rb").read()
off, = struct.unpack_from("<I", src, 10)
hsize, w, h, planes, bpp = struct.unpack_from("<IiiHH", src, 14)
assert hsize == 40 and bpp == 8 and w % 4 == 0 and h > 0, (hsize, bpp, w, h)
ncol, = struct.unpack_from("<I", src, 46)
ncol = ncol or 256
pixels = src[off:off + w * h]
used = sorted(set(pixels))
assert len(used) <= 255, len(used)
# Used colours only, in the converter's order, from index 1 up.
remap = {old: new + 1 for new, old in enumerate(used)}
newpal = bytes(4) + b"".join(src[54 + 4 * i:58 + 4 * i] for i in used)
newpal += bytes(1024 - len(newpal))
pixels = bytes(remap[p] for p in pixels)
head = bytearray(src[:54])
struct.pack_into("<I", head, 2, 54 + 1024 + w * h)
struct.pack_into("<I", head, 10, 54 + 1024)
struct.pack_into("<I", head, 34, w * h)
struct.pack_into("<I", head, 46, 256)
struct.pack_into("<I", head, 50, 0)
open(sys.argv[2], "wb").write(bytes(head) + newpal + pixels)
PY
(cd "$WORK/sheet" && "$BIN/sheetpack" -u >/dev/null)
cp "$WORK/conbmp.bmp" "$HERE/conbmp.bmp"
echo "wrote $HERE/conbmp.bmp"
