#!/usr/bin/env bash
# asan_tree.sh -- configures build-asan/, the sanitizer build that the test command and soak.sh
# share: clang, Debug, AddressSanitizer and UBSan, no benchmarks.  A tree that another compiler
# configured is started afresh: on a change of compiler CMake drops the cache and configures
# the tree again without the options given, which would leave a plain build under this name.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=build-asan/CMakeCache.txt
if [ -e "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\{0,1\}clang++$' "$cache"; then
    rm -rf "$cache" build-asan/CMakeFiles
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGRAPHER_SANITIZE=ON -DGRAPHER_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if ! grep -q '^GRAPHER_SANITIZE:BOOL=ON$' "$cache"; then
    echo "asan_tree.sh: build-asan/ is not configured with the sanitizers" >&2
    exit 1
fi
