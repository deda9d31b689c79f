#!/usr/bin/env bash
# soak.sh -- the full soak: 100000 frames (or FRAMES) of the frame loop in-process and of the
# headless grapher binary, in the sanitizer build (build-asan/), with the leak check on.
#   scripts/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
# The test command's sanitizer build, which shares the folder.
scripts/asan_tree.sh
ninja -C build-asan soak_test grapher grapher_assets
GRAPHER_SOAK_FRAMES=$frames ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/soak_lsan.supp:print_suppressions=0 build-asan/bin/soak_test
