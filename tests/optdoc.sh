#!/usr/bin/env bash
# optdoc.sh -- optdoc on copies of the three documents it writes: a text edited by hand
# between the marker lines is found, named, and put back by the very command --check prints;
# an edit outside them is kept; a lost or doubled marker is refused with nothing written.
# Usage: optdoc.sh OPTDOC SOURCEDIR
set -uo pipefail
optdoc=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
docs=(README.md docs/manual.md docs/man/grapher.1)

# A fresh copy of the documents as the source tree has them, in $work/tree.
fresh_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/docs/man"
    local f
    for f in "${docs[@]}"; do cp "$src/$f" "$work/tree/$f"; done
}

same_as_source() {
    local f
    for f in "${docs[@]}"; do cmp -s "$src/$f" "$work/tree/$f" || return 1; done
}

fresh_tree
"$optdoc" --check "$work/tree" >"$work/out" 2>&1 || bad "the source tree's documents are not up to date: $(cat "$work/out")"

# Hand edits between the markers: file, then a sed script that changes one line there.
edits=(
    "README.md|s/^| \`--fullscreen\` | start full screen/| \`--fullscreen\` | begin full screen/"
    "docs/manual.md|/^| \`--aspect\` |/d"
    "docs/manual.md|s/^| \`-e TEXT\`, \`--type TEXT\` |/| \`-e TEXT\` |/"
    "docs/man/grapher.1|s/^\.OP \\\\-\\\\-shot FILE\$/.OP \\\\-\\\\-shot PATH/"
    "docs/man/grapher.1|s/^Start full screen: /Start in full screen: /"
    "docs/man/grapher.1|/^\.B \\\\-\\\\-version\$/i .TP\\n.B \\\\-\\\\-verbose\\nSays more."
)
for e in "${edits[@]}"; do
    file=${e%%|*} script=${e#*|}
    fresh_tree
    sed -i "$script" "$work/tree/$file"
    if same_as_source; then
        bad "the edit '$script' changed nothing in $file (the test's own fault)"
        continue
    fi
    "$optdoc" --check "$work/tree" >"$work/out" 2>&1
    rc=$?
    [ "$rc" = 1 ] || bad "$file edited ($script): --check ended with $rc, not 1"
    grep -qxF "optdoc: $file is out of date with host/optiontable.cpp" "$work/out" ||
        bad "$file edited ($script): --check does not name it: $(cat "$work/out")"
    [ "$(grep -c 'is out of date' "$work/out")" = 1 ] ||
        bad "$file edited ($script): --check names other files too: $(cat "$work/out")"
    grep -q '^  line [0-9]* is: ' "$work/out" || bad "$file edited: --check shows no line: $(cat "$work/out")"
    # The command it prints, run as printed, puts every byte back.
    cmd=$(sed -n '/^to bring it up to date, run:$/{n;s/^  //;p}' "$work/out")
    [ -n "$cmd" ] || { bad "$file edited: --check prints no command: $(cat "$work/out")"; continue; }
    eval "$cmd" >"$work/wrote" 2>&1 || bad "'$cmd' failed: $(cat "$work/wrote")"
    same_as_source || bad "$file edited ($script): '$cmd' did not bring it back"
    grep -qxF "optdoc: wrote $file" "$work/wrote" || bad "'$cmd' does not say it wrote $file: $(cat "$work/wrote")"
    "$optdoc" --check "$work/tree" >/dev/null 2>&1 || bad "$file edited: still out of date after --write"
done

# Two documents edited, in a folder whose name the shell would split: both named, and the
# printed command, run as printed, mends both.
odd="$work/a b'c"
mkdir -p "$odd/docs/man"
for f in "${docs[@]}"; do cp "$src/$f" "$odd/$f"; done
sed -i 's/^| `--aspect` | window, /| `--aspect` | the window, /' "$odd/README.md"
sed -i 's/^Start full screen: /Start in full screen: /' "$odd/docs/man/grapher.1"
"$optdoc" --check "$odd" >"$work/out" 2>&1
rc=$?
[ "$rc" = 1 ] && [ "$(grep -c 'is out of date' "$work/out")" = 2 ] ||
    bad "two documents edited: status $rc, $(cat "$work/out")"
cmd=$(sed -n '/^to bring them up to date, run:$/{n;s/^  //;p}' "$work/out")
if [ -z "$cmd" ]; then
    bad "two documents edited: no command for both: $(cat "$work/out")"
else
    eval "$cmd" >"$work/wrote" 2>&1 || bad "'$cmd' failed: $(cat "$work/wrote")"
    for f in "${docs[@]}"; do cmp -s "$src/$f" "$odd/$f" || bad "'$cmd' did not bring back $f"; done
fi

# Outside the markers the document is the author's: kept by --write, never flagged.
fresh_tree
sed -i 's/^These set up the machine, not the program/These prepare the machine, not the program/' "$work/tree/README.md"
sed -i '1a .\\" a note of the author' "$work/tree/docs/man/grapher.1"
cp "$work/tree/README.md" "$work/tree/docs/man/grapher.1" "$work/"
"$optdoc" --check "$work/tree" >"$work/out" 2>&1 || bad "an edit outside the markers is flagged: $(cat "$work/out")"
"$optdoc" --write "$work/tree" >"$work/out" 2>&1 || bad "--write failed on an up-to-date tree: $(cat "$work/out")"
[ -s "$work/out" ] && bad "--write on an up-to-date tree wrote something: $(cat "$work/out")"
cmp -s "$work/README.md" "$work/tree/README.md" && cmp -s "$work/grapher.1" "$work/tree/docs/man/grapher.1" ||
    bad "--write changed text outside the markers"

# Markers lost or doubled: refused, naming the file and the marker, and nothing is written.
markers=(
    "README.md|/^<!-- end of options -->\$/d"
    "docs/manual.md|/^<!-- options: made by optdoc/d"
    "docs/man/grapher.1|/^\.\\\\\" synopsis: made by optdoc/p"
    "docs/man/grapher.1|/^\.\\\\\" end of options\$/d"
)
for m in "${markers[@]}"; do
    file=${m%%|*} script=${m#*|}
    fresh_tree
    sed -i "$script" "$work/tree/$file"
    # An edit between the markers of another document, which a --write would mend.
    sed -i 's/^| `--scale N` | window: /| `--scale N` | the window: /' "$work/tree/README.md"
    cp -r "$work/tree" "$work/before"
    for mode in --check --write; do
        "$optdoc" $mode "$work/tree" >"$work/out" 2>&1
        rc=$?
        [ "$rc" = 1 ] || bad "$file ($script): $mode ended with $rc, not 1"
        grep -q "^optdoc: $file: needs the line '.*' once, and after it '.*' once\$" "$work/out" ||
            bad "$file ($script): $mode does not say which marker: $(cat "$work/out")"
        diff -r "$work/before" "$work/tree" >/dev/null || bad "$file ($script): $mode wrote a file"
    done
    rm -rf "$work/before"
done

# A document that cannot be read.
fresh_tree
rm "$work/tree/docs/manual.md"
"$optdoc" --check "$work/tree" >"$work/out" 2>&1
rc=$?
[ "$rc" = 1 ] && grep -qxF "optdoc: cannot read $work/tree/docs/manual.md" "$work/out" ||
    bad "a missing document: status $rc, $(cat "$work/out")"

# Usage.
"$optdoc" >/dev/null 2>"$work/out"
[ $? = 2 ] && grep -q '^usage: optdoc --check' "$work/out" || bad "no arguments: not the usage with status 2"

[ $fail = 0 ] && echo "optdoc: every hand edit found and mended, every bad marker refused"
exit $fail
