# xvfb.sh -- shared set-up of the window tests, sourced by them: skips (77) without Xvfb,
# checks the X tools, keeps a work directory, a failure counter and a private X server, and
# ends the server and the program under test (child_pid) on exit.
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
for tool in xdotool xdpyinfo import convert od; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
child_pid=
cleanup() {
    [ -n "$child_pid" ] && kill "$child_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Under the sanitizers the leak checker lists the suppressions it used (SDL's desktop
# libraries) on stderr at exit; the tests read stderr line by line.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0

# The window's titles as the host words them (host/render.h), from the window_title helper
# beside the binaries under test: `window_title --match vga 320 200 13` is the pattern of
# that window for xdotool search --name, `window_title --match` that of any of grapher's.
title_helper=${bindir:-$(dirname "${probe:-.}")}/window_title
[ -x "$title_helper" ] || { echo "FAIL: $title_helper is not built"; exit 1; }
window_title() { "$title_helper" "$@"; }
# The patterns most tests want: any of grapher's windows, mode 13h's, any VESA mode's.
title_any=$(window_title --match) && title_13h=$(window_title --match vga 320 200 13) &&
    title_vesa=$(window_title --match vesa) ||
    { echo "FAIL: $title_helper gives no patterns"; exit 1; }

failures=0
# Puts the program's data files from the build's run directory ($rundir) into folder $1.
copy_data() { cp "$rundir/c.cf" "$rundir/a.cfg" "$rundir/a2.cfg" "$1/"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the X server with a screen of $1 (default 1280x1024) and waits until it answers;
# exports DISPLAY and makes SDL use it rather than falling back to no window.  Auto-repeat is
# off, so held keys send one make code, unless $2 and $3 give its delay and interval in ms.
# A server started before is ended first.
xvfb_start() {
    local repeat=(-r)
    [ $# -ge 3 ] && repeat=(-ardelay "$2" -arinterval "$3")
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    : >"$work/display"
    Xvfb -screen 0 "${1:-1280x1024}x24" -nolisten tcp "${repeat[@]}" -displayfd 3 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb at $DISPLAY does not answer"; exit 1; }
    export SDL_VIDEODRIVER=x11
}

# Waits up to $1 tenths of a second for the program under test (child_pid) to end.  Sets rc
# to its status and returns 0 when it ended; kills it, leaves rc empty and returns 1 when it
# did not.  Either way child_pid is cleared.
wait_or_kill() {
    rc=
    for _ in $(seq "$1"); do
        kill -0 "$child_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$child_pid" 2>/dev/null; then
        kill -9 "$child_pid"
        wait "$child_pid" 2>/dev/null
        child_pid=
        return 1
    fi
    wait "$child_pid"
    rc=$?
    child_pid=
    return 0
}

# window_start DIR PATTERN ARGS...: starts grapher with host options ARGS in folder DIR (its
# output in DIR/out and DIR/err; settings in $grapher_env before it, as for env) and waits up
# to 20 s, while it runs, for a visible window whose title matches PATTERN; sets child_pid and
# wid.  Under load Xvfb now and then refuses a connection, and the program ends at once with
# "cannot open a window"; such a start tells nothing of what is under test and is made again,
# twice at most, with a note.  Returns 1 when no window came (the caller says why).
window_start() {
    local dir=$1 pattern=$2 try i
    shift 2
    for try in 1 2 3; do
        (cd "$dir" && exec env ${grapher_env:-} "$bindir/grapher" "$@" >"$dir/out" 2>"$dir/err") &
        child_pid=$!
        wid=
        for ((i = 0; i < 400; i++)); do
            wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
            [ -n "$wid" ] && return 0
            kill -0 "$child_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -0 "$child_pid" 2>/dev/null && return 1
        wait "$child_pid" 2>/dev/null
        grep -q '^grapher: cannot open a window' "$dir/err" 2>/dev/null && [ "$try" -lt 3 ] ||
            return 1
        echo "note: start $try could not reach the X server: $(cat "$dir/err")"
    done
}

# A tap held long enough for the program's once-per-frame sweep of the key table on a loaded
# machine (a tap shorter than a frame would be lost between two sweeps, as on the real one).
tap() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
    sleep 0.1
}
# Types TEXT key by key with taps (the brackets and * through the left Shift).
type_slowly() {
    local text=$1 i ch
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        case $ch in
        '(') tap shift+9 ;;
        ')') tap shift+0 ;;
        '*') tap shift+8 ;;
        *) tap "$ch" ;;
        esac
    done
}
