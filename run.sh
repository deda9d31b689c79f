#!/usr/bin/env bash
# run.sh -- installs what is missing, builds grapher and its archive, and starts it in the
# SDL window in build/run (screenshots land there).  Extra arguments go to grapher
# (e.g. ./run.sh --scale 3, ./run.sh --headless --keys plot.keys).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRAPHER_BENCH=OFF >/dev/null
ninja -C build grapher grapher_assets
cd build/run
exec ../bin/grapher "$@"
