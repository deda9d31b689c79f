#!/usr/bin/env bash
# idle_page.sh [BUILD] [-- idle_page.js options] -- what grapher's page costs left alone:
# builds the page from the native build BUILD (default build/, which must have built the
# archive) into BUILD/web with scripts/web.sh, then runs bench/idle_page.js against it in the
# headless Chromium of the browser test, with that test's DevTools client.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
. "$root/scripts/packages.sh"
ensure_packages emscripten nodejs chromium
command -v npm >/dev/null || ensure_packages npm
if [ ! -f "$root/tests/web/node_modules/chrome-remote-interface/package.json" ]; then
    (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
"$root/scripts/web.sh" --native "$build" --out "$build/web" >"$build/web-build.log" 2>&1 || {
    cat "$build/web-build.log" >&2
    exit 1
}
NODE_PATH="$root/tests/web/node_modules" exec node "$here/idle_page.js" --page "$build/web" \
    --chromium "$(command -v chromium)" "$@"
