# packages.sh -- the Debian packages each command needs; sourced by run.sh and test.sh.
# ensure_packages PKG...: installs what is missing (as root, non-interactively), or prints the
# apt-get line to run and fails.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq </dev/null && apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    else
        echo "missing packages; run:  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# What building and running grapher needs.
RUN_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libx86emu-dev libpng-dev libgif-dev seabios)
# What the whole test suite needs on top: GoogleTest, Google Benchmark, muParser (the
# benchmark's peer), ImageMagick (outside BMP reader and paint program), Xvfb, xdotool and
# openbox (the window tests, the last as a window manager; setxkbmap and xmodmap for the
# keyboard layout one; libxdamage-dev for their tiny X client that counts what is drawn),
# clang with its sanitizer runtimes (fuzzing and the sanitizer build), emscripten, Node.js and
# Chromium (the web page and its browser test), groff and man-db (the manual pages' checks),
# desktop-file-utils (the desktop entry's), dpkg-dev and file (the Debian package and its shared-library
# dependencies), lintian (Debian's checker of that package), libpng (the PNG shots), strace
# (the fault tests hold a tool's system call up to kill it there), clang-format 14 (the
# source's layout; pinned by version, as another lays the same code out differently).
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev libmuparser-dev imagemagick xvfb xauth
    xdotool x11-utils x11-apps x11-xkb-utils x11-xserver-utils openbox clang libclang-rt-14-dev
    emscripten nodejs chromium groff-base man-db desktop-file-utils dpkg-dev file lintian
    libpng-dev strace libxdamage-dev clang-format-14)
# What scripts/package.sh needs on top of RUN_PACKAGES.
PACKAGE_PACKAGES=(dpkg-dev file)
# What bench/oneliner.sh needs on top of RUN_PACKAGES: gnuplot, the one-line plot's peer.
BENCH_PACKAGES=(gnuplot-nox)
# The web page on its own.
WEB_PACKAGES=(emscripten nodejs)
