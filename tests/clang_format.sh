#!/usr/bin/env bash
# clang_format.sh -- the program, the machine, the front ends, the shared code and the tools are
# laid out as .clang-format says, the way Debian's clang-format 14 reads it (another major
# version lays some of the same code out differently, so it is refused by name); and the check
# finds a file that is not.  The tests, benchmarks and fuzz targets keep the layout they were
# written in: their case tables stand one case a line, which the formatter would pack.
# Usage: clang_format.sh SRCDIR
set -uo pipefail
src=$(cd "$1" && pwd)
want=14
cf=$(command -v "clang-format-$want" || command -v clang-format) || {
    echo "FAIL: clang-format $want not found (Debian package clang-format-$want)"
    exit 1
}
have=$("$cf" --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
if [ "$have" != "$want" ]; then
    echo "FAIL: $cf is clang-format ${have:-of an unknown version}; the layout is clang-format $want's"
    exit 1
fi

# gfx/biosfont.h is the BIOS font's bitmap as a table, kept byte for byte as it was taken.
cd "$src"
mapfile -t files < <(find app expr gfx ui sys pc host common tools -type f \
    \( -name '*.cpp' -o -name '*.h' \) ! -path gfx/biosfont.h | sort)
if [ "${#files[@]}" -lt 50 ]; then
    echo "FAIL: only ${#files[@]} source files found under $src"
    exit 1
fi
fail=0
if ! out=$("$cf" --style=file --dry-run -Werror "${files[@]}" 2>&1); then
    echo "$out" | head -n 60
    echo "FAIL: $(echo "$out" | grep -c 'clang-format-violations') places are not in the project's format; mend a file with"
    echo "  $cf -i FILE"
    fail=1
fi

# The check itself: a file with one line out of place is found.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp .clang-format "$work/"
printf 'int f(int x) {\n      return x;\n}\n' >"$work/bad.cpp"
if "$cf" --style=file --dry-run -Werror "$work/bad.cpp" 2>/dev/null; then
    echo "FAIL: a badly indented file passed the check"
    fail=1
fi
[ "$fail" = 0 ] && echo "clang-format: ${#files[@]} files in the project's format"
exit "$fail"
