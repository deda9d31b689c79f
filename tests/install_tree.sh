#!/usr/bin/env bash
# install_tree.sh -- `cmake --install` into a temporary prefix: exactly the files of
# install_manifest.txt, the data and pages as built, a desktop entry that names the installed
# program and its icons, square icons of the sizes their folders say, an installed tool that
# runs, and the installed grapher run headless from an empty directory: it finds its data
# through ../share/grapher, ends 0 and leaves its screenshot there, having loaded nothing of
# the window; asked for a window, it loads the window module from ../lib/grapher/modules; a
# broken archive is named by its path.
# Usage: install_tree.sh BUILDDIR SOURCEDIR
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
p=$work/prefix

# As one component, so the list cmake writes is install_manifest_Unspecified.txt and the
# build's own install_manifest.txt (what a user's last install wrote) stays as it was.
cmake --install "$build" --prefix "$p" --component Unspecified >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }
(cd "$p" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/got"
grep -v '^#' "$src/tests/data/install_manifest.txt" | LC_ALL=C sort >"$work/want"
diff -u "$work/want" "$work/got" || fail "the installed files are not the manifest's (- missing, + extra)"

for b in grapher arcmake sheetpack glyphbake asmsplit ROMGLYPH mkempty; do
    [ -x "$p/bin/$b" ] || fail "bin/$b is not executable"
done
cmp "$build/run/c.cf" "$p/share/grapher/c.cf" || fail "share/grapher/c.cf is not the built archive"
for f in a.cfg a2.cfg; do cmp "$src/assets/$f" "$p/share/grapher/$f" || fail "share/grapher/$f differs from assets/$f"; done
# man finds every page by its program's name in the installed tree.
for b in grapher arcmake sheetpack glyphbake asmsplit ROMGLYPH mkempty; do
    found=$(MANPATH="$p/share/man" man -w "$b" 2>&1) || fail "man -w $b: $found"
    [ "$found" = "$p/share/man/man1/$b.1.gz" ] || fail "man -w $b gives $found"
    gzip -t "$found" || fail "$found is not a gzip file"
done

# The desktop entry keeps to the desktop-entry rules (not even a hint), starts the installed
# program by name and shows an installed icon.
d=$p/share/applications/grapher.desktop
out=$(desktop-file-validate "$d" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
[ "$(head -n1 "$d")" = "[Desktop Entry]" ] || fail "grapher.desktop does not start with [Desktop Entry]"
grep -qx 'Type=Application' "$d" || fail "grapher.desktop: no Type=Application"
exec_cmd=$(sed -n 's/^Exec=//p' "$d")
[ -x "$p/bin/${exec_cmd%% *}" ] || fail "grapher.desktop: Exec=$exec_cmd is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$d")
n=0
for png in "$p"/share/icons/hicolor/*/apps/"$icon".png; do
    [ -f "$png" ] || continue
    size=$(basename "$(dirname "$(dirname "$png")")")
    # The signature, then the IHDR chunk: width and height as 32-bit big-endian numbers.
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG file"
    w=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    h=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, in the folder $size"
    n=$((n + 1))
done
[ $n -ge 1 ] || fail "no icon named $icon under share/icons/hicolor"

# An installed tool runs from the prefix: ROMGLYPH on its default ROM gives the table
# grapher is built with.
mkdir "$work/rom"
(cd "$work/rom" && "$p/bin/ROMGLYPH") || fail "the installed ROMGLYPH failed"
cmp "$work/rom/biosfont.h" "$src/gfx/biosfont.h" || fail "the installed ROMGLYPH wrote another biosfont.h"

# The installed program, from an empty directory, with nothing of its own beside it.
mkdir "$work/empty"
cd "$work/empty"
rc=0
# The one-liner: the plot straight to a PNG file.
"$p/bin/grapher" --headless -e 'sin(x)*x' --shot plot.png >"$work/report" 2>"$work/errors" || rc=$?
shot=plot.png
[ $rc = 0 ] || { cat "$work/errors"; fail "the installed grapher ended with status $rc"; }
grep -qE '^[0-9]+,2fffff$' "$work/report" || fail "report: '$(cat "$work/report")'"
[ "$(ls -A)" = "$shot" ] && [ -f "$shot" ] || fail "the working directory holds '$(ls -A)', not just the picture"
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$shot is not a PNG file"
size=$((16#$(od -An -tx1 -j16 -N4 "$shot" | tr -d ' \n')))x$((16#$(od -An -tx1 -j20 -N4 "$shot" | tr -d ' \n')))
[ "$size" = 320x200 ] || fail "$shot is $size, not 320x200"
cmp "$build/run/c.cf" "$p/share/grapher/c.cf" || fail "the run changed the data folder"

# The window module: a plain file (no execute bit, as Debian wants of shared objects) that a
# headless run never loads and a window run loads from the prefix, whatever the working
# directory holds.  Without a display the window's own line says so.
module=$p/lib/grapher/modules/sdlwindow.so
[ "$(stat -c %a "$module")" = 644 ] || fail "$module has mode $(stat -c %a "$module")"
rm -f plot.png
LD_DEBUG=files "$p/bin/grapher" --headless -e 'sin(x)*x' --shot plot.png >/dev/null 2>"$work/ld.headless" ||
    fail "the installed grapher with LD_DEBUG: $(grep -v 'file=' "$work/ld.headless" | head -3)"
grep -q 'file=libc\.so' "$work/ld.headless" || fail "no loader trace: $(head -3 "$work/ld.headless")"
! grep -qE 'file=[^ ]*(sdlwindow|libSDL2)' "$work/ld.headless" || fail "headless loaded the window: $(grep -E 'sdlwindow|libSDL2' "$work/ld.headless" | head -2)"
rc=0
(unset DISPLAY WAYLAND_DISPLAY; LD_DEBUG=files "$p/bin/grapher" -e x >/dev/null 2>"$work/ld.window") || rc=$?
[ $rc = 2 ] || fail "the installed grapher without a display ended $rc, not 2"
grep -qF "file=$module [" "$work/ld.window" || fail "the window run did not load $module: $(grep 'grapher:' "$work/ld.window")"
! grep 'grapher:' "$work/ld.window" | grep -q 'window module' || fail "$(grep 'grapher:' "$work/ld.window")"

# A broken archive is named by the path the program took it from: the working directory's,
# else the installed one, else both places it was looked for.
mkdir "$work/broken"
cd "$work/broken"
data=$(cd "$p/share/grapher" && pwd -P)
archive_says() {
    rc=0
    "$p/bin/grapher" --headless -e 'exit(3)' >/dev/null 2>"$work/errors" || rc=$?
    [ $rc = 1 ] || fail "with $2 grapher ended $rc, not 1"
    [ "$(cat "$work/errors")" = "grapher: $1: cannot open the resource archive (missing or broken)" ] ||
        fail "with $2: $(cat "$work/errors")"
}
printf 'XX' >c.cf
archive_says ./c.cf "a broken ./c.cf"
rm c.cf
printf 'XX' >"$p/share/grapher/c.cf"
archive_says "$data/c.cf" "a broken installed c.cf"
rm "$p/share/grapher/c.cf"
archive_says "./c.cf or $data/c.cf" "no c.cf anywhere"
echo "installed: $(wc -l <"$work/got") files; the installed grapher wrote $shot and ended 0"
