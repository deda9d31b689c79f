#!/usr/bin/env bash
# package.sh -- builds the Release configuration in build-release/ and packs it with CPack as
# a Debian package, build-release/grapher_<version>_<arch>.deb (install it with
# `sudo apt install ./build-release/grapher_*.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPHER_BENCH=OFF >/dev/null
ninja -C build-release
rm -f build-release/grapher_*.deb
(cd build-release && cpack -G DEB)
deb=(build-release/grapher_*.deb)
[ -f "${deb[0]}" ] || { echo "package.sh: cpack wrote no package" >&2; exit 1; }
dpkg-deb --info "${deb[0]}" | sed -n '/Package:/,/Description:/p'
echo "wrote ${deb[0]}"
