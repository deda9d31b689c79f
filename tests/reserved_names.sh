#!/usr/bin/env bash
# reserved_names.sh -- no identifier of our own begins with two underscores or with an
# underscore and a capital: those belong to the compiler and its library.  The names listed
# below are theirs (or the linker's, or fixed by a file format), and only those may appear.
# Usage: reserved_names.sh SOURCEDIR
set -uo pipefail
src=$(cd "$1" && pwd)

# The implementation's: predefined macros, built-ins, library and sanitizer hooks.
allowed='__has_feature __has_include __has_cpp_attribute __attribute__ __SANITIZE_ADDRESS__
__EMSCRIPTEN__ __x86_64__ __i386__ __SIZEOF_INT128__ __int128 __get_cpuid __GNUC__ __clang__
__cplusplus __FILE__ __LINE__ __func__ __lsan_default_suppressions _Exit _SC_CLK_TCK'
# The linker's --wrap=exit pair (the fuzz targets), and ROMGLYPH's include guard, which its
# output format fixes byte for byte.
allowed="$allowed __wrap_exit __real_exit __BIOSFONT_H"
# The window manager protocol's atom names (EWMH), texts the X server knows them by.
allowed="$allowed _NET_SUPPORTED _NET_REQUEST_FRAME_EXTENTS _NET_FRAME_EXTENTS"

found=$(cd "$src" && grep -rnoE --include='*.cpp' --include='*.h' --include='*.c' --include='*.inc' \
            '(^|[^A-Za-z0-9_])_[_A-Z][A-Za-z0-9_]*' \
            app expr gfx ui sys pc host tools tests fuzz bench common 2>/dev/null)
fail=0
while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    name=${hit##*:}
    name=${name#"${name%%_*}"}  # drop the character before the underscore
    case "$name" in __builtin_*) continue ;; esac
    ok=0
    for a in $allowed; do
        [ "$name" = "$a" ] && { ok=1; break; }
    done
    [ $ok = 1 ] || { echo "FAIL: reserved identifier $name at ${hit%:*}"; fail=1; }
done <<<"$found"
[ $fail = 0 ] && echo "no reserved identifiers"
exit $fail
