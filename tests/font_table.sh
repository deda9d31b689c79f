#!/usr/bin/env bash
# font_table.sh -- the glyph table's one source refuses to build without gfx/biosfont.h, and
# builds from it with the 2048 bytes under its shared name.  Usage: font_table.sh SRCDIR CXX
set -uo pipefail
src=$(cd "$1" && pwd) cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# A tree with the font's source but no generated header.
mkdir -p "$work/tree/common" "$work/tree/gfx"
cp "$src/common/font8x8.cpp" "$src/common/font8x8.h" "$work/tree/common/"
if "$cxx" -std=c++17 -I"$work/tree" -c "$work/tree/common/font8x8.cpp" -o "$work/none.o" 2>"$work/err"; then
    bad "font8x8.cpp built without gfx/biosfont.h"
fi
grep -q "gfx/biosfont.h is missing" "$work/err" || bad "no clear error without the header: $(cat "$work/err")"

# With the header: one 2048-byte table, named font8x8_glyphs.
cp "$src/gfx/biosfont.h" "$work/tree/gfx/"
"$cxx" -std=c++17 -I"$work/tree" -c "$work/tree/common/font8x8.cpp" -o "$work/font.o" 2>"$work/err" ||
    bad "font8x8.cpp does not build with the header: $(cat "$work/err")"
size=$(nm -S "$work/font.o" 2>/dev/null | awk '$4 == "font8x8_glyphs" { print $2 }')
[ "$size" = "0000000000000800" ] || bad "font8x8_glyphs is '$size' bytes (hex), not 800"

[ $fail = 0 ] && echo "font table: all checks passed"
exit $fail
