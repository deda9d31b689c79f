#!/usr/bin/env bash
# man_examples.sh -- runs the EXAMPLES of the manual pages as the pages spell them: every
# .EX/.EE block of a page's EXAMPLES section, its roff turned back into shell text, runs in a
# scratch folder with the built programs first on PATH, and must do what the page says.
# grapher's headless runs are checked from their own command lines (a --shot file of the
# size and kind asked for, showing a curve; an F12 screenshot per "key f12"; a console typed
# closed is closed); the tools' examples each against a fixture of their page.  Examples that
# open grapher's window make no file and are left to the window tests.
# Usage: man_examples.sh MANDIR BINDIR RUNDIR SOURCEDIR PAGE...
set -uo pipefail
man=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) rundir=$(cd "$3" && pwd) src=$(cd "$4" && pwd)
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
note() { echo "note: $*"; }
for tool in convert identify compare cmp od timeout; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (./test.sh installs it)"; exit 1; }
done

# The blocks of a page's EXAMPLES section as shell text, one file each: $2/1.sh, $2/2.sh, ...
# Every roff escape an example may use is turned back; any other is an error, so an example
# is never run other than it reads.
extract() {
    local page=$1 out=$2
    mkdir -p "$out"
    awk -v out="$out" '
        /^\.SH / { examples = ($0 ~ /^\.SH "?EXAMPLES"?[ \t]*$/); next }
        examples && /^\.EX/ { n++; inside = 1; printf "" > (out "/" n ".roff"); next }
        examples && /^\.EE/ { inside = 0; next }
        inside { print > (out "/" n ".roff") }
    ' "$page"
    local f ok
    for f in "$out"/*.roff; do
        [ -e "$f" ] || continue
        ok=1
        # \e stands aside while the named escapes go; what is left with a backslash is unknown.
        sed -e 's/\\e/\x01/g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(ti/~/g' \
            -e 's/\\(dq/"/g' -e 's/\\(ga/`/g' -e 's/\\(ha/^/g' -e 's/\\(rs/\x01/g' \
            -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/\\|//g' "$f" >"${f%.roff}.txt"
        if grep -n '\\' "${f%.roff}.txt" >"$work/left"; then
            bad "$(basename "$page") example $(basename "${f%.roff}"): an escape the harness" \
                "does not know: $(head -n1 "$work/left")"
            ok=0
        fi
        if grep -q '^\.' "${f%.roff}.txt"; then
            bad "$(basename "$page") example $(basename "${f%.roff}"): a roff request inside .EX"
            ok=0
        fi
        # An example the harness cannot read as it stands is not run at all.
        [ $ok = 1 ] && tr '\001' '\\' <"${f%.roff}.txt" >"${f%.roff}.sh"
    done
}

# The runner of one block: each command (a line, with its continuation lines) runs in turn in
# one shell, so a cd holds for the lines after it, and the first that fails ends the block.
runner() {
    awk '
        { cmd = (cmd == "" ? $0 : cmd "\n" $0) }
        /\\$/ { next }
        cmd ~ /^[ \t]*$/ { cmd = ""; next }
        {
            print cmd
            print "example_status=$?"
            print "if [ $example_status != 0 ]; then"
            gsub(/\047/, "\047\\\047\047", cmd)
            print "  printf \"example line failed with status %d: %s\\n\" $example_status \047" cmd "\047 >&2"
            print "  exit 1"
            print "fi"
            cmd = ""
        }
    ' "$1"
}

# Runs block $2 (a .sh file) in folder $1; standard output and error go to $1.out and $1.err.
run_block() {
    local dir=$1 block=$2
    runner "$block" >"$dir.runner"
    (cd "$dir" && env PATH="$work/shim:$bin:$PATH" EXAMPLE_LOG="$dir.log" GRAPHER_REAL="$bin/grapher" \
        timeout 300 bash "$dir.runner") >"$dir.out" 2>"$dir.err" </dev/null
}

# A fresh scratch folder for one block, with its log folder beside it.
scratch() {
    local d
    d=$(mktemp -d "$work/run.XXXXXX") && mkdir "$d.log" && echo "$d"
}

# --- grapher -----------------------------------------------------------------------------

# The host options that take a value, from the option table itself.
declare -A takes_value=()
while IFS= read -r o; do takes_value[$o]=1; done < <("$bin/optdoc" --values)
[ ${#takes_value[@]} -gt 0 ] || { echo "FAIL: $bin/optdoc --values names no option"; exit 1; }

# The program's data files, found in the working directory as an installed copy finds them in
# its share folder.
data_files() { cp "$rundir/c.cf" "$rundir/a.cfg" "$rundir/a2.cfg" "$1/"; }

# grapher as an example calls it: the real one, with each run's arguments, standard input (a
# pipe is kept as a file, which grapher reads the same way), folder and status kept in
# $EXAMPLE_LOG/N/.
mkdir -p "$work/shim"
cat >"$work/shim/grapher" <<'EOF'
#!/usr/bin/env bash
n=$(find "$EXAMPLE_LOG" -mindepth 1 -maxdepth 1 | wc -l)
d=$EXAMPLE_LOG/$n
mkdir -p "$d"
printf '%s\0' "$@" >"$d/argv"
pwd >"$d/cwd"
ls -A >"$d/before"
if [ -p /dev/stdin ]; then
    cat >"$d/stdin"
    "$GRAPHER_REAL" "$@" <"$d/stdin"
else
    "$GRAPHER_REAL" "$@"
fi
status=$?
echo $status >"$d/status"
ls -A >"$d/after"
exit $status
EOF
chmod +x "$work/shim/grapher"

# The pixels of rows [from, to) of a picture (fractions of its height, in percent), as RGB.
rows_rgb() {
    local pic=$1 from=$2 to=$3 w h
    read -r w h < <(identify -format '%w %h\n' "${pic}[0]")
    local y0=$((h * from / 100)) y1=$((h * to / 100))
    convert "$pic" -crop "${w}x$((y1 - y0))+0+$y0" +repage -depth 8 rgb:-
}

# A BMP file's head as sheetpack and grapher read it: "BM WIDTH HEIGHT BITS COMPRESSION".
bmp_head() {
    printf '%s %d %d %d %d' "$(head -c 2 "$1")" "$(od -An -j18 -N4 -tu4 "$1")" \
        "$(od -An -j22 -N4 -td4 "$1")" "$(od -An -j28 -N2 -tu2 "$1")" "$(od -An -j30 -N4 -tu4 "$1")"
}

# A reference run for the checks: grapher with the run's own display options and other input.
# ref_run NAME.EXT KEYS-TEXT TEXT... (texts as -e, then the key script); prints the shot's path,
# or says on standard error why there is none.
ref_run() {
    local shot=$1 keys=$2
    shift 2
    local d
    d=$(mktemp -d "$work/ref.XXXXXX") || return 1
    data_files "$d"
    printf '%b' "$keys" >"$d/ref.keys"
    local e=() t
    for t in "$@"; do e+=(-e "$t"); done
    (cd "$d" && "$bin/grapher" "${display[@]}" --headless "${e[@]}" --keys ref.keys --shot "$shot" \
        >/dev/null 2>"$d/err" </dev/null) || { cat "$d/err" >&2; return 1; }
    echo "$d/$shot"
}

# Checks one recorded grapher run of an example.
check_grapher_run() {
    local d=$1 args=() a i status cwd
    mapfile -d '' args <"$d/argv"
    status=$(cat "$d/status" 2>/dev/null || echo none)
    cwd=$(cat "$d/cwd")
    what="$page: grapher ${args[*]}"
    [ "$status" = 0 ] || { bad "$what: ended with status $status"; return; }
    # The run's options as grapher reads them (--name=value is --name value), those that take
    # a value as the option table says.
    local shot="" scale=1 aspect=0 texts=() keys="" gif="" keyrec=""
    display=()
    for ((i = 0; i < ${#args[@]}; i++)); do
        a=${args[i]}
        if [[ $a == --*=* ]]; then
            set -- "${a%%=*}" "${a#*=}"
        elif [ -n "$a" ] && [ -n "${takes_value[$a]:-}" ]; then
            set -- "$a" "${args[i + 1]:-}"
            i=$((i + 1))
        else
            set -- "$a"
        fi
        case $1 in
            -e | --type) texts+=("$2") ;;
            --shot) shot=$2 ;;
            --keys) keys=$2 ;;
            --record) gif=$2 ;;
            --record-keys) keyrec=$2 ;;
            --scale) scale=$2; display+=(--scale "$2") ;;
            --aspect) aspect=1; display+=(--aspect) ;;
            --headless) ;;
            *) display+=("$@") ;;
        esac
    done
    local script=""
    [ -n "$keys" ] && script=$(cat "$cwd/$keys")
    [ -f "$d/stdin" ] && [ ${#texts[@]} = 0 ] && [ -z "$keys" ] && script=$(cat "$d/stdin")

    # What the run made in its folder: the shot, one screenshot per F12, nothing else.
    local made f12
    made=$(comm -13 <(sort "$d/before") <(sort "$d/after"))
    f12=$(grep -ciE '^key[[:space:]]+f12[[:space:]]*$' <<<"$script")
    local shots
    shots=$(grep -c '^screenshoot(.*)\.bmp$' <<<"$made")
    [ "$shots" = "$f12" ] || bad "$what: $shots screenshots for $f12 F12 presses"
    local others
    others=$(grep -v '^screenshoot(.*)\.bmp$' <<<"$made" | grep -vxF -e "${shot:-/}" -e "${gif:-/}" \
        -e "${keyrec:-/}" | grep -v '^$')
    [ -z "$others" ] || bad "$what: made files it should not: $others"
    local s
    while IFS= read -r s; do
        [ -n "$s" ] || continue
        [ "$(bmp_head "$cwd/$s")" = "BM 320 200 8 0" ] ||
            bad "$what: $s is not a 320 x 200 8-bit BMP: $(bmp_head "$cwd/$s")"
    done < <(grep '^screenshoot(.*)\.bmp$' <<<"$made")

    # A recording: an animation of the frame's size, or the key script of the run.
    if [ -n "$gif" ]; then
        local frames
        frames=$(identify -format '%m %W %H\n' "$cwd/$gif" 2>/dev/null | sort | uniq -c)
        [[ "$frames" =~ ^\ *([0-9]+)\ GIF\ 320\ 200$ ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] ||
            bad "$what: $gif is not an animation of 320 x 200 frames: $frames"
    fi
    if [ -n "$keyrec" ]; then
        head -n1 "$cwd/$keyrec" 2>/dev/null | grep -q '^# keys recorded by grapher' ||
            bad "$what: $keyrec is not a recorded key script"
    fi

    [ -n "$shot" ] || return
    local pic=$cwd/$shot ext=${shot##*.}
    [ -f "$pic" ] || { bad "$what: no $shot"; return; }
    local w=$((320 * scale)) h=$((200 * scale)) kind
    ext=$(tr '[:upper:]' '[:lower:]' <<<"$ext")
    [ "$aspect" = 1 ] && h=$((240 * scale))
    kind=$(identify -format '%m %w %h' "$pic")
    case $ext in
        png) [ "$kind" = "PNG $w $h" ] || bad "$what: $shot is $kind, not PNG $w $h" ;;
        bmp) [ "$(bmp_head "$pic")" = "BM $w $h 8 0" ] ||
            bad "$what: $shot is $(bmp_head "$pic"), not BM $w $h 8 0" ;;
        *) bad "$what: a shot named $shot" ;;
    esac
    # A curve: below the console the picture is not that of the same view with nothing typed.
    [ ${#texts[@]} -gt 0 ] || return
    local ref
    if ref=$(ref_run "ref.$ext" "" 2>"$work/ref.err"); then
        cmp -s <(rows_rgb "$pic" 30 100) <(rows_rgb "$ref" 30 100) &&
            bad "$what: $shot shows no more than a run with nothing typed"
    else
        bad "$what: the run with nothing typed failed: $(cat "$work/ref.err")"
    fi
    # A text that ends with the console key leaves the console closed: the top rows are those
    # of the same texts followed by the key and a second's wait.
    local last=${texts[${#texts[@]} - 1]}
    if [ "${last: -1}" = "~" ]; then
        local closed=("${texts[@]}")
        closed[${#closed[@]} - 1]=${last%\~}
        if ref=$(ref_run "closed.$ext" 'key ~\nwait 70\n' "${closed[@]}" 2>"$work/ref.err"); then
            cmp -s <(rows_rgb "$pic" 0 15) <(rows_rgb "$ref" 0 15) ||
                bad "$what: the top rows of $shot are not those of a closed console"
        else
            bad "$what: the run that closes the console failed: $(cat "$work/ref.err")"
        fi
    fi
}

check_grapher() {
    local n=$1 block=$2 dir
    # Every grapher the block starts must be headless; one that opens the window makes no file.
    if grep -E '(^|[|;&( ])grapher( |$)' "$block" | grep -qv -- '--headless'; then
        note "$page example $n opens the window; it makes no file and is left to the window tests"
        return
    fi
    dir=$(scratch) || { bad "no scratch folder"; return; }
    data_files "$dir"
    run_block "$dir" "$block" || { bad "$page example $n: $(cat "$dir.err")"; return; }
    local runs_seen=0 d
    for d in "$dir.log"/*/; do
        [ -d "$d" ] || continue
        runs_seen=$((runs_seen + 1))
        check_grapher_run "${d%/}"
    done
    [ $runs_seen -gt 0 ] || bad "$page example $n: grapher never ran"
}

# --- the tools ---------------------------------------------------------------------------

# Every channel value of a picture, one a line, cut down to a multiple of $2.
channels() {
    convert "$1" -depth 8 rgb:- | od -An -v -tu1 | tr -s ' ' '\n' | awk -v m="$2" 'NF {print $1 - $1 % m}'
}

# A 24-bit bottom-up BMP of W x H pixels in colours made by ImageMagick from SPEC.
bmp24() { convert -size "$1x$2" "$3" -type TrueColor BMP3:"$4"; }

# The folder's files but the named ones, one a line; what an example must not have made.
others() {
    local dir=$1
    shift
    (cd "$dir" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "$@") | sort)
}

setup_arcmake() {
    mkdir "$1/assets"
    local f
    cp "$src/assets/FILELIST.TXT" "$1/assets/"
    tr -d '\r' <"$src/assets/FILELIST.TXT" | while IFS= read -r f; do
        [ -n "$f" ] && cp "$src/assets/$f" "$1/assets/"
    done
}
check_arcmake() {
    # The build packs its archive from the same list with the same tool.
    cmp -s "$1/assets/c.cf" "$rundir/c.cf" || bad "arcmake: assets/c.cf is not the archive the build packs"
    grep -q 'Podaj nazwe pliku cf:' "$1.out" || bad "arcmake: no prompt for the archive's name"
}

setup_asmsplit() {
    printf '.data\r\nvmode dd 13h\r\n.code\r\nsetmode:\r\n mov ax, 13h\r\nend\r\nnot read\r\n' >"$1/video.asm"
    printf 'dropped\r\n.code\r\nreadkey:\r\n.data\r\nkeybuf db 32 dup(0)\r\n' >"$1/keys.asm"
}
check_asmsplit() {
    cmp -s "$1/asm_code.asm" <(printf '%s\r\n' .386 '.model flat,C' '' .code '' 'include dpmi.inc' \
        '' ';video.asm' 'setmode:' ' mov ax, 13h' '' ';keys.asm' 'readkey:' end) ||
        bad "asmsplit: asm_code.asm does not hold the two sources' code sections"
    cmp -s "$1/asm_data.asm" <(printf '%s\r\n' .386 '.model flat,C' '' .data \
        '' ';video.asm' 'vmode dd 13h' '' ';keys.asm' 'keybuf db 32 dup(0)' end) ||
        bad "asmsplit: asm_data.asm does not hold the two sources' data sections"
}

# An 8 x 16 font of the glyphs for A and b.
setup_glyphbake() {
    mkdir "$1/fonts"
    { printf '\002Ab\010\020'; head -c 256 /dev/urandom; } >"$1/fonts/font.bin"
}
check_glyphbake() {
    local f=$1/fonts/fnt\(8x16\).bin
    [ "$(cat "$1.out")" = "fnt(8x16).bin" ] || bad "glyphbake: ls shows $(cat "$1.out"), not fnt(8x16).bin"
    [ -f "$f" ] || { bad "glyphbake: no fonts/fnt(8x16).bin"; return; }
    # The count, the table (A and a to glyph 0, b to glyph 1, nothing else), the glyphs.
    local table
    table=$(head -c 257 "$f" | od -An -v -tu1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    local want="2" c
    for ((c = 0; c < 256; c++)); do
        case $c in 65 | 97) want+=" 0" ;; 98) want+=" 1" ;; *) want+=" 255" ;; esac
    done
    [ "$table" = "$want" ] || bad "glyphbake: the table of fnt(8x16).bin is not that of A and b"
    cmp -s <(tail -c 256 "$f") <(tail -c 256 "$1/fonts/font.bin") || bad "glyphbake: the glyphs were changed"
}

check_mkempty() {
    local f
    for f in a.txt b.txt 1; do
        [ -f "$1/$f" ] && [ ! -s "$1/$f" ] || bad "mkempty: no empty file $f"
    done
    [ -z "$(others "$1" a.txt b.txt 1)" ] || bad "mkempty: made more: $(others "$1" a.txt b.txt 1)"
    [ "$(cat "$1.out")" = 1k ] || bad "mkempty: printed $(cat "$1.out")"
}

rom=/usr/share/seabios/vgabios-isavga.bin
setup_ROMGLYPH() {
    mkdir "$1/gfx"
    cp "$src/gfx/biosfont.h" "$1/gfx/"
    cp "$rom" "$1/vgabios.bin"
}
check_ROMGLYPH() {
    # The example's cmp passed; the table from the image named by --rom is grapher's too.
    cmp -s "$1/biosfont.h" "$src/gfx/biosfont.h" ||
        bad "ROMGLYPH: biosfont.h from --rom vgabios.bin is not gfx/biosfont.h"
}

# sheetpack runs twice: a sheet of a few colours (the 1- and 4-bit BMP that ImageMagick
# writes of one is what sheetpack -u refuses) and one of many.
sheet_case=few
setup_sheetpack() {
    mkdir "$1/pictures"
    local p=$1/pictures
    if [ $sheet_case = few ]; then
        # Colours whose channels the 6-bit DAC keeps exactly.
        bmp24 10 20 xc:'#fc0400' "$p/red.bmp"
        bmp24 7 5 xc:'#0404f8' "$p/blue.bmp"
        bmp24 12 8 pattern:checkerboard "$p/check.bmp"
    else
        bmp24 64 48 plasma:fractal "$p/plasma.bmp"
        bmp24 33 17 gradient:yellow-navy "$p/ramp.bmp"
    fi
}
check_sheetpack() {
    local f pics=() name
    for f in "$1"/pictures/*.bmp; do
        name=$(basename "$f")
        [ "$name" = pbm.bmp ] && continue
        pics+=("$name")
        local out=$1/$name
        [ -f "$out" ] || { bad "sheetpack ($sheet_case colours): no ../$name"; continue; }
        local kind want
        kind=$(bmp_head "$out")
        want=$(identify -format 'BM %w %h 8 0' "$f")
        [ "$kind" = "$want" ] || bad "sheetpack ($sheet_case colours): ../$name is $kind, not $want"
        if [ $sheet_case = few ]; then
            # A sheet of few colours keeps each of them: every pixel as it was, to the DAC's
            # 6 bits (channels cut to multiples of 4).
            cmp -s <(channels "$out" 1) <(channels "$f" 4) ||
                bad "sheetpack (few colours): ../$name does not show the picture's colours"
        else
            # A sheet of many colours is the closest 256: near the picture everywhere.
            local err
            err=$(compare -metric RMSE "$f" "$out" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
            awk -v e="${err:-1}" 'BEGIN {exit !(e < 0.05)}' ||
                bad "sheetpack (many colours): ../$name is far from the picture (RMSE $err)"
        fi
    done
    [ ${#pics[@]} -gt 0 ] || bad "sheetpack: no pictures"
}

check_tool() {
    local name=$1 n=$2 block=$3 dir
    if [ "$n" != 1 ]; then
        bad "$page example $n: no check for it in this harness; add one"
        return
    fi
    if [ "$name" = ROMGLYPH ] && [ ! -f "$rom" ]; then
        note "ROMGLYPH example: $rom is missing (the seabios package)"
        return
    fi
    local cases=one
    [ "$name" = sheetpack ] && cases="few many"
    for c in $cases; do
        sheet_case=$c
        dir=$(scratch) || { bad "no scratch folder"; return; }
        if declare -F "setup_$name" >/dev/null; then "setup_$name" "$dir"; fi
        run_block "$dir" "$block" || { bad "$page example $n: $(cat "$dir.err")"; continue; }
        "check_$name" "$dir"
    done
}

# --- the pages ---------------------------------------------------------------------------

total=0
for page in "$@"; do
    f=$man/$page
    [ -f "$f" ] || { bad "$page: not written"; continue; }
    name=${page%.1}
    ex=$work/ex-$name
    extract "$f" "$ex"
    for block in "$ex"/*.sh; do
        [ -e "$block" ] || { note "$page has no examples"; break; }
        n=$(basename "$block" .sh)
        total=$((total + 1))
        if [ "$name" = grapher ]; then
            check_grapher "$n" "$block"
        else
            check_tool "$name" "$n" "$block"
        fi
    done
done
[ $fail = 0 ] && echo "ran $total examples of: $*"
exit $fail
