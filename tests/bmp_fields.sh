#!/usr/bin/env bash
# bmp_fields.sh -- every BMP header field that gfx/, common/ and tools/ read or write goes by
# its name in common/bmp8.h, never by a bare offset; and the search finds each bare form
# when one is planted in a copy of the tree.
# Usage: bmp_fields.sh SRCDIR
set -uo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The header's field offsets.  Bare forms, comments left out:
# - a little-endian read or write at a pointer plus any number: Le32(h + 28), PutLe16(p + 26, v);
# - a pointer plus a field offset handed on or kept: memcpy(&v, p + 18, 4), q = b + 10;
# - a byte of a field by index: b[10], head[28] = 24;
# (the file size's offset 2 only in the first form: "+ 2" and "[2]" are everywhere else);
# - the signature's bytes by index: h[0] != 'B';
# - a seek or a read at a field offset, at the palette (54) or at an 8-bit file's pixels.
fields='(6|10|14|18|22|26|28|30|34|38|42|46|50|54)'
scan() {
    find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) ! -name biosfont.h -print0 | sort -z |
        xargs -0 -r awk '{ line = $0; sub(/\/\/.*$/, "", line); print FILENAME ":" FNR ":" line }' |
        grep -E \
            -e "Le(16|32) *\([^()]*[+-] *[0-9]+ *[,)]" \
            -e "[(,=] *[A-Za-z_][A-Za-z0-9_.]*(\(\))? *\+ *$fields *[,);]" \
            -e "[A-Za-z0-9_)] *\[ *$fields *\]" \
            -e "\[ *[01] *\] *(!=|==|=) *'[BM]'" \
            -e "(CF_CSeek|ReadAt|fseeko?|seekg) *\([^,]*, *($fields|1078) *[,)]"
}

cd "$src" || exit 1
out=$(scan gfx common tools)
[ -z "$out" ] || bad "BMP header fields by bare offset (name them in common/bmp8.h):
$out"

# Each form planted alone at the end of a copy of gfx/bmp.cpp must be found, on its line.
plants=(
    '    const std::uint32_t bits = common::Le16(h + 28);'
    '    common::PutLe32(head + 2, size);'
    '    std::memcpy(&w, p + 18, 4);'
    '    const std::uint8_t *q = b + 10;'
    '    if (b[10] != 0) return 0;'
    '    head[28] = 24;'
    "    if (h[0] != 'B') return 0;"
    '    if (!ReadAt(a, 22, b, 4)) return 0;'
    '    if (CF_CSeek(a, 54) != 1) return 0;'
    '    std::fseek(f, 1078, SEEK_SET);'
)
for plant in "${plants[@]}"; do
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    cp -r gfx common tools "$work/tree/"
    printf '%s\n' "$plant" >>"$work/tree/gfx/bmp.cpp"
    line=$(wc -l <"$work/tree/gfx/bmp.cpp")
    got=$(cd "$work/tree" && scan gfx common tools)
    [ "$got" = "gfx/bmp.cpp:$line:$plant" ] || bad "planted '$plant': found '$got'"
done

# Numbers that are not header fields stay allowed.
printf '%s\n' '    std::uint32_t lo = Le32(p);' '    both[2] = nullptr;' \
    '    std::string n = std::to_string(i + 2);' '    r[3 * i + 2] = 0;' >"$work/fine.cpp"
got=$(scan "$work/fine.cpp")
[ -z "$got" ] || bad "lines without a header field were found: $got"

[ $fail = 0 ] && echo "BMP header fields: all checks passed"
exit $fail
