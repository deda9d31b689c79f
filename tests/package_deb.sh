#!/usr/bin/env bash
# package_deb.sh -- CPack's Debian package of this build, made in a temporary folder: its
# name, its control fields (Depends from dpkg-shlibdeps plus seabios by hand), its files
# (those of install_manifest.txt under /usr, and nothing else), its program running from the
# unpacked tree with its window module found beside it, and, for a hardened build, every ELF
# file in it hardened and stripped and Debian's lintian finding nothing to say, info tags
# included.
# Usage: package_deb.sh BUILDDIR SOURCEDIR VERSION [hardened]
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) version=$3 hardened=${4:-}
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
# So does the GIF writer of --record with giflib.
if readelf -d "$build/bin/grapher" | grep -q 'NEEDED.*libgif'; then needs+=('libgif[0-9]+'); fi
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

# The package's documents: the machine-readable copyright file and the changelog of this
# version, compressed as Debian's policy wants.
doc=$work/root/usr/share/doc/grapher
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "usr/share/doc/grapher/copyright is not in the machine-readable format"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not a gzip file"
[ "$(gzip -dc "$doc/changelog.gz" | head -n1 | sed -n 's/^grapher (\([^)]*\)).*/\1/p')" = "$version" ] ||
    fail "changelog.gz does not start with grapher ($version)"

if [ "$hardened" = hardened ]; then
    # Every ELF file, whatever installed it: stripped, no .comment, relocations read-only and
    # bound at start-up.  lintian checks these and the fortified calls in its own words below.
    n=0
    while IFS= read -r -d '' f; do
        [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
        n=$((n + 1))
        name=${f#"$work/root/"}
        readelf -SW "$f" | grep -q ' \.comment ' && fail "$name keeps a .comment section"
        readelf -SW "$f" | grep -q ' \.symtab ' && fail "$name is not stripped"
        readelf -lW "$f" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
        readelf -dW "$f" | grep -qE 'BIND_NOW|FLAGS.*NOW' || fail "$name does not bind at start-up"
    done < <(find "$work/root" -type f -print0)
    [ $n -ge 7 ] || fail "only $n ELF files in the package"

    # Every tag lintian gives, errors to info, fails the test; there is none to pass over.
    # (A tag let through would be named here, each with the reason it is right.)
    allowed=()
    command -v lintian >/dev/null || fail "lintian is not installed (./test.sh installs it)"
    lintian -I --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" ||
        { cat "$work/lintian.txt" "$work/lintian.err"; fail "lintian did not run"; }
    # lintian's notes about how it is run are not about the package.
    grep -v 'running with root privileges is not recommended' "$work/lintian.err" >&2 || true
    bad=0
    while IFS= read -r line; do
        tag=$(awk '{print $3}' <<<"$line")
        ok=0
        for a in "${allowed[@]+"${allowed[@]}"}"; do [ "$tag" = "$a" ] && ok=1; done
        [ $ok = 1 ] || { echo "lintian: $line"; bad=1; }
    done <"$work/lintian.txt"
    [ $bad = 0 ] || fail "lintian finds fault with the package"
    echo "$n ELF files hardened and stripped; lintian -I: nothing to say"
else
    echo "not a hardened build: the hardening and lintian checks are left to the Release build"
fi
echo "$(basename "$deb"): Depends: $depends"
