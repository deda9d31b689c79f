#!/usr/bin/env bash
# man_pages.sh -- the manual pages as the build writes them: groff finds nothing to warn
# about in any of them (-ww: every warning), each page is the one its name promises, its
# compressed copy matches, and every option a program's --help lists is in its page.
# Usage: man_pages.sh MANDIR BINDIR PAGE...
set -uo pipefail
man=$(cd "$1" && pwd) bin=$(cd "$2" && pwd)
shift 2
fail=0
bad() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in "$@"; do
    f=$man/$page
    [ -f "$f" ] || { bad "$page: not written"; continue; }
    out=$(groff -man -ww -z "$f" 2>&1)
    rc=$?
    [ $rc = 0 ] && [ -z "$out" ] || bad "$page: groff -man -ww -z (status $rc) says: $out"
    name=${page%.1}
    upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
    grep -q "^\.TH $upper 1 " "$f" || bad "$page: its .TH line does not name $upper 1"
    # The NAME section is what whatis and apropos read: "name \- summary".
    sed -n '/^\.SH NAME/{n;p;q}' "$f" | grep -q "^$name \\\\- " || bad "$page: NAME does not start with '$name \\-'"
    grep -q '@[A-Z_]*@' "$f" && bad "$page: a placeholder was left unfilled"
    if [ -f "$f.gz" ]; then
        gzip -dc "$f.gz" | cmp -s - "$f" || bad "$page.gz: does not hold the page"
    else
        bad "$page.gz: not written"
    fi

    # Options as the page spells them in roff (\- for each dash), read back as plain text.
    text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$f")
    [ -x "$bin/$name" ] || { bad "$page: no program $bin/$name"; continue; }
    mkdir "$work/$name"
    if (cd "$work/$name" && "$bin/$name" --help </dev/null >"$work/$name.help" 2>&1); then
        opts=$(grep -oE -- '(^|[ ,[])--?[a-zA-Z][a-zA-Z-]*' "$work/$name.help" | sed 's/^[ ,[]//' | sort -u)
        for o in $opts; do
            grep -qE -- "(^|[^a-zA-Z-])$o([^a-zA-Z-]|\$)" <<<"$text" || bad "$page: $name --help lists $o, the page does not"
        done
    else
        echo "note: $name does not answer --help yet; its options were not compared"
    fi
done
[ $fail = 0 ] && echo "checked: $*"
exit $fail
