#!/usr/bin/env bash
# test.sh -- installs what is missing, then builds and runs the test suite: every test in the
# plain build (build/); all but the window, browser, install and shuffled ones again under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and the fuzz smoke; those two
# run beside the plain tests at idle priority.
#   ./test.sh          the suite (the shuffled runs' seed is GRAPHER_SHUFFLE_SEED, else the day's)
#   ./test.sh --long   the suite and the tests labelled long (what CI runs)
# Each test has 300 s unless it sets its own TIMEOUT.
set -euo pipefail
cd "$(dirname "$0")"

long=0
case "${1:-}" in
    "") ;;
    --long) long=1 ;;
    -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown argument: $1 (see ./test.sh --help)" >&2; exit 2 ;;
esac

. scripts/packages.sh
ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)
start=$SECONDS

# ctest over build $1 for the labels matching $2 (all when empty) but those matching $3,
# and but the long ones unless --long.
run_tests() {
    local dir=$1 only=$2 but=$3 args=(--output-on-failure --timeout 300)
    [ "$long" = 1 ] || but=${but:+$but|}long
    [ -n "$only" ] && args+=(-L "^($only)\$")
    [ -n "$but" ] && args+=(-LE "^($but)\$")
    shift 3
    ctest --test-dir "$dir" "${args[@]}" "$@"
}

# One order for all the shuffled runs, printed so that a failure can be run again.
export GRAPHER_SHUFFLE_SEED=${GRAPHER_SHUFFLE_SEED:-$(($(date -u +%s) / 86400))}
echo "shuffled runs: seed $GRAPHER_SHUFFLE_SEED (GRAPHER_SHUFFLE_SEED=$GRAPHER_SHUFFLE_SEED ./test.sh runs the same orders)"

# gcc builds the plain tree; the sanitizer tree is clang's, which compiles it in half the time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAPHER_BENCH=ON >/dev/null
ninja -C build

# The sanitizer half runs in the background at the idle scheduling class (nice 19 where that
# is refused): it takes only the processor time the plain tests leave, so the window and
# browser tests, which time their key presses, still have the machine to themselves.  Its
# tests and the fuzz smoke start once the plain run's busy part is over (starved of the
# processor they could overrun the times their own checks allow), side by side: the smoke
# runs each target for a set time, so it takes what the tests leave.  Each part leaves its
# status in build-asan/status.<part>.
mkdir -p build-asan
quiet=build-asan/plain-tests-quiet
rm -f "$quiet" build-asan/status.* build-asan/fuzz.log
sanitizer_half() {
    chrt --idle -p 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null
    local rc=0
    {
        scripts/asan_tree.sh && ninja -C build-asan && scripts/fuzz.sh --build
    } || rc=$?
    echo "== sanitizer and fuzz builds done at $((SECONDS - start)) s"
    while [ ! -e "$quiet" ]; do sleep 1; done
    if [ "$rc" != 0 ]; then
        echo "$rc" >build-asan/status.build
        return
    fi
    # Every fuzz target builds and starts, and every kept crash input still passes.
    (
        echo "== fuzz smoke, from $((SECONDS - start)) s"
        rc=0
        scripts/fuzz.sh --smoke || rc=$?
        echo "$rc" >build-asan/status.fuzz
        echo "== fuzz smoke done at $((SECONDS - start)) s"
    ) >build-asan/fuzz.log 2>&1 &
    echo "== sanitizer build: tests, from $((SECONDS - start)) s"
    rc=0
    ASAN_OPTIONS=detect_leaks=1 run_tests build-asan "" "window|web|install|shuffled" \
        -j "$((jobs + 1))" || rc=$?
    echo "$rc" >build-asan/status.tests
    wait
    echo "== sanitizer half done at $((SECONDS - start)) s"
}
set -m
(sanitizer_half) >build-asan/test.log 2>&1 &
half=$!
set +m
trap 'kill -TERM -- "-$half" 2>/dev/null || true' EXIT

failed=()
echo "== plain build: the tests that share the machine, from $((SECONDS - start)) s"
run_tests build "" "window|web" -j "$((jobs + 1))" || failed+=(plain)
echo "== plain build: the browser test, from $((SECONDS - start)) s"
run_tests build "web" "" || failed+=("plain browser")
touch "$quiet"
echo "== plain build: the window tests, one at a time, from $((SECONDS - start)) s"
run_tests build "window" "" || failed+=("plain window")
echo "== plain build done at $((SECONDS - start)) s; the sanitizer build's and the fuzz smoke's output follows"

wait "$half" || true
trap - EXIT
cat build-asan/test.log build-asan/fuzz.log 2>/dev/null || true
for part in build:"sanitizer build" tests:sanitizer fuzz:"fuzz smoke"; do
    f=build-asan/status.${part%%:*}
    if [ -e "$f" ] && [ "$(cat "$f")" != 0 ]; then
        failed+=("${part#*:}")
    fi
done
[ -e build-asan/status.build ] || { [ -e build-asan/status.tests ] && [ -e build-asan/status.fuzz ]; } ||
    failed+=("sanitizer half (ended early)")

echo "test.sh: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}"
    exit 1
fi
