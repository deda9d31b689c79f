#!/usr/bin/env bash
# package_deb.sh -- CPack's Debian package of this build, made in a temporary folder: its
# name, its control fields (Depends from dpkg-shlibdeps plus seabios by hand), its files
# (those of install_manifest.txt under /usr, and nothing else), and its program running
# from the unpacked tree, its window module found beside it.
# Usage: package_deb.sh BUILDDIR SOURCEDIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# CPack's install rewrites the build's install_manifest.txt with /usr paths; a user's own
# list of what their last install wrote is put back afterwards.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/manifest.saved"; fi
restore() { if [ -f "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi; }
rc=0
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || rc=$?
restore
[ $rc = 0 ] || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb=$work/out/grapher_${version}_${arch}.deb
[ -f "$deb" ] || fail "no grapher_${version}_${arch}.deb; cpack wrote: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = grapher ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# Each name as a whole package name in the comma-separated list.
needs=(seabios 'libsdl2-2\.0-0' 'libx86emu[0-9]+')
# The PNG writer links libpng into grapher; where it does, the package must say so.
if readelf -d "$build/bin/grapher" | grep -q 'NEEDED.*libpng'; then needs+=('libpng16-16[a-z0-9]*'); fi
for n in "${needs[@]}"; do
    grep -qE "(^|, )$n( \(|,|\$)" <<<"$depends" || fail "Depends does not name $n: $depends"
done

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/got"
grep -v '^#' "$src/tests/data/install_manifest.txt" | LC_ALL=C sort >"$work/want"
diff -u "$work/want" "$work/got" || fail "the package's files are not the manifest's under /usr (- missing, + extra)"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ && $2 != "root/root" {print; bad=1} END {exit bad}' ||
    fail "files not owned by root"

# Unpacked, the stripped program still runs and the data is the build's.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/grapher" --help >/dev/null || fail "the packaged grapher does not run"
module=$work/root/usr/lib/grapher/modules/sdlwindow.so
entry=$(dpkg-deb --contents "$deb" | grep ' \./usr/lib/grapher/modules/sdlwindow\.so$' || true)
[ "${entry%% *}" = -rw-r--r-- ] || fail "usr/lib/grapher/modules/sdlwindow.so is not a plain file: $entry"
! readelf -d "$module" | grep -qE 'SONAME|RPATH|RUNPATH' || fail "the window module names a soname or a path"
rc=0
(unset DISPLAY WAYLAND_DISPLAY; LD_DEBUG=files "$work/root/usr/bin/grapher" -e x >/dev/null 2>"$work/ld.window") || rc=$?
[ $rc = 2 ] || fail "the packaged grapher without a display ended $rc, not 2"
grep -qF "file=$module [" "$work/ld.window" || fail "the packaged grapher did not load its window module: $(grep 'grapher:' "$work/ld.window")"
cmp "$build/run/c.cf" "$work/root/usr/share/grapher/c.cf" || fail "the packaged c.cf is not the built one"
echo "$(basename "$deb"): Depends: $depends"
