#!/usr/bin/env bash
# longfuncs.sh -- scripts/longfuncs.py finds a function over the limit and only that, past
# braces in comments, texts and templates; and no function of the program, the machine or
# the host is longer than 120 lines.
# Usage: longfuncs.sh SRCDIR
set -uo pipefail
src=$(cd "$1" && pwd)
check="$src/scripts/longfuncs.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# body N: a function of N lines in all, with braces the reader must see through.
body() {
    echo "template <class T> int f$1(T t) {"
    echo '    const char *s = "{{"; char c = '"'}'"';  // }'
    echo '    /* { */ if (t) { return 1; }'
    for _ in $(seq $(($1 - 4))); do echo '    t = t + 1;'; done
    echo '}'
}
{
    echo 'namespace a { struct S { int x; };'
    body 120
    body 121
    echo 'class K { public: int g() {'
    for _ in $(seq 125); do echo '    return 0;'; done
    echo '} };'
    echo '}  // namespace a'
} >"$work/t.cpp"
out=$("$check" "$work/t.cpp")
rc=$?
[ $rc = 1 ] || bad "status $rc with long functions, not 1"
want="$work/t.cpp:243: g: 127 lines
$work/t.cpp:122: f121: 121 lines"
[ "$out" = "$want" ] || bad "listed: '$out', want '$want'"
out=$("$check" --max 127 "$work/t.cpp")
[ $? = 0 ] && [ -z "$out" ] || bad "--max 127 still lists: $out"

cd "$src" || exit 1
out=$("$check" app expr gfx ui sys pc host)
[ $? = 0 ] || bad "functions over 120 lines: $out"

[ $fail = 0 ] && echo "long functions: all checks passed"
exit $fail
