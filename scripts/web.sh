#!/usr/bin/env bash
# web.sh -- builds grapher's web page, offline: installs what is missing (emscripten and
# Node.js, as root), builds a native arcmake and packs the archive with it, then compiles the
# program, the virtual PC and the web front end to WebAssembly into one self-contained page.
#
#   scripts/web.sh [--native DIR] [--out DIR]
#     --native DIR  use an existing native build's run/ (c.cf, a.cfg, a2.cfg) instead of
#                   building one in OUT/native
#     --out DIR     where grapher.html is written (default build-web/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"

native=""
out="$root/build-web"
while [ $# -gt 0 ]; do
    case "$1" in
        --native) native=$(cd "${2:?--native needs a directory}" && pwd); shift 2 ;;
        --out) mkdir -p "${2:?--out needs a directory}"; out=$(cd "$2" && pwd); shift 2 ;;
        -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "web.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
done

# The native build only packs the archive: SDL and the benchmarks are left out.
if [ -z "$native" ]; then
    ensure_packages "${RUN_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    native="$out/native"
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPHER_SDL=OFF \
        -DGRAPHER_BENCH=OFF >/dev/null
    ninja -C "$native" grapher_assets
    native="$native/run"
else
    ensure_packages "${WEB_PACKAGES[@]}"
    native="$native/run"
fi

# Debian's emscripten ships a prebuilt cache and needs Debian's acorn for its JS passes.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake -S "$root/host/web" -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGRAPHER_RUN_FILES="$native" -DGRAPHER_PAGE_DIR="$out" >/dev/null
ninja -C "$out/wasm"

cat <<MSG

The page is $out/grapher.html (one file, nothing else to fetch).
Open it in a browser:   xdg-open '$out/grapher.html'
or serve it locally:    python3 -m http.server 8000 --bind 127.0.0.1 --directory '$out'
                        and open http://127.0.0.1:8000/grapher.html
MSG
