#!/usr/bin/env bash
# run_e2e.sh BUILD -- builds grapher's page from the native build BUILD (its archive and run
# files) into BUILD/web, then runs the browser test against it.  Installs what is missing as
# root; as another user a missing browser or toolchain skips the test (status 77).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run_e2e.sh BUILD}" && pwd)
. "$root/scripts/packages.sh"

need=(emscripten nodejs chromium)
if ! ensure_packages "${need[@]}"; then
    echo "web e2e: skipped: ${need[*]} not installed" >&2
    exit 77
fi
# Node.js from some sources carries its own npm, which Debian's npm package conflicts with:
# Debian's is installed only where there is none.
if ! command -v npm >/dev/null; then
    ensure_packages npm || { echo "web e2e: skipped: npm not installed" >&2; exit 77; }
fi

# The DevTools client, pinned by the lock file, into tests/web/node_modules.
if [ ! -f "$here/node_modules/chrome-remote-interface/package.json" ] ||
   [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

"$root/scripts/web.sh" --native "$build" --out "$build/web" >"$build/web-build.log" 2>&1 || {
    cat "$build/web-build.log" >&2
    exit 1
}

# The screenshots of the page at each screen size it is tried on stay in BUILD/web-e2e-shots.
exec node "$here/e2e.js" --page "$build/web" --grapher "$build/bin/grapher" \
    --run-files "$build/run" --chromium "$(command -v chromium)" --shots "$build/web-e2e-shots"
