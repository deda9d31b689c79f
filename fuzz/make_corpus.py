#!/usr/bin/env python3
# make_corpus.py -- writes the seed corpora of fuzz/corpus/<target>/ from the project's own
# files (assets/, the shapes the tests build) so every target starts from valid inputs.
# Run from anywhere: python3 fuzz/make_corpus.py
import os, struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus")
SEP = b"\n==\n"  # the part marker of fuzz_common.h's Split


def asset(name):
    with open(os.path.join(ROOT, "assets", name), "rb") as f:
        return f.read()


def put(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def archive(entries):
    head = 6 + sum(len(n) + 5 for n, _ in entries)
    out = b"CF" + struct.pack("<i", len(entries))
    pos = head
    for n, d in entries:
        out += n + b"\0" + struct.pack("<i", pos)
        pos += len(d)
    return out + b"".join(d for _, d in entries)


def bmp8(w, h, pixels, pal=None):
    stride = (w + 3) & ~3
    pal = pal if pal is not None else b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(256))
    out = b"BM" + struct.pack("<IIIIiiHHIIiiII", 1078 + stride * h, 0, 1078, 40, w, h, 1, 8, 0,
                              stride * h, 0, 0, 0, 0)
    out += pal
    for r in range(h - 1, -1, -1):
        out += pixels[r * w:(r + 1) * w] + b"\0" * (stride - w)
    return out


def bmp24(w, h, seed=1):
    stride = (w * 3 + 3) & ~3
    out = b"BM" + struct.pack("<IIIIiiHHIIiiII", 54 + stride * h, 0, 54, 40, w, h, 1, 24, 0,
                              stride * h, 0, 0, 0, 0)
    for r in range(h):
        row = bytes((x * 7 + r * seed) & 0xFF for x in range(w * 3))
        out += row + b"\0" * (stride - w * 3)
    return out


def font_file(n, w, h):
    tab = bytearray([255] * 256)
    for i in range(n):
        tab[65 + i] = i
        tab[97 + i] = i
    glyphs = bytes((i * 5 + 1) % 3 for i in range(n * w * h))
    return bytes([n]) + bytes(tab) + glyphs


def font_src(codes, w, h):
    n = len(codes)
    return bytes([n]) + bytes(codes) + bytes([w, h]) + bytes((i % 4) for i in range(n * w * h))


# Scan code set 1 for the US layout: the keys the key scripts type.
SCAN = {}
for row, base in (("1234567890-=", 0x02), ("qwertyuiop[]", 0x10), ("asdfghjkl;'`", 0x1E),
                  ("\\zxcvbnm,./", 0x2B)):
    for i, c in enumerate(row):
        SCAN[c] = base + i
SCAN[" "] = 0x39
SHIFTED = dict(zip('!@#$%^&*()_+:"~<>?|', "1234567890-=;'`,./\\"))
GREY = {"up": 0x48, "down": 0x50, "left": 0x4B, "right": 0x4D, "home": 0x47, "end": 0x4F,
        "pgup": 0x49, "pgdown": 0x51, "del": 0x53}
PLAIN = {"esc": 0x01, "bcksp": 0x0E, "tab": 0x0F, "enter": 0x1C, "f12": 0x58, "console": 0x29}


def press(code, grey=False):
    p = b"\xe0" if grey else b""
    return p + bytes([code]) + p + bytes([code | 0x80])


def typed(text):
    out = b""
    for c in text:
        if c in SHIFTED:
            out += b"\x2a" + press(SCAN[SHIFTED[c]]) + b"\xaa"
        elif c.isupper():
            out += b"\x2a" + press(SCAN[c.lower()]) + b"\xaa"
        else:
            out += press(SCAN[c])
    return out


def key(name):
    return press(GREY[name], True) if name in GREY else press(PLAIN[name])


def main():
    # Expressions: what the console and the start-up script feed the engine.
    exprs = ["sin(x)*3", "x^2-4*x+1", "sqrt(abs(x))/2", "con_printfl(\"%d\",$dmem)",
             "con_printff(\"%f\",pi)", "setvidmode(1)", "shw(10)", "hypot(x,3)+powi(x,2)",
             "$hwidth=5", "-(-x)%3", "con_echo(\"hello\")", "dumpmem(16)", "y2(1)",
             "((((x))))", "1e3+.5", "log2(8)*loge(2)+log10(100)", "$time"]
    for i, e in enumerate(exprs):
        put("expr", "e%02d" % i, e.encode())
    for line in asset("a.cfg").split(b"\n"):
        s = line.strip().lstrip(b"/ ").split(b"//")[0].strip()
        if s:
            put("expr", "cfg_" + s[:12].decode().replace("(", "_").replace(")", "_").replace(" ", "_")
                .replace(",", "_").replace("\"", "_").replace(".", "_").replace("-", "m"), s)

    # Scripts: the shipped ones and the same lines switched on.
    put("cfg", "a.cfg", asset("a.cfg"))
    put("cfg", "a2.cfg", asset("a2.cfg"))
    on = b"\n".join(l.lstrip(b"/ ") for l in asset("a.cfg").split(b"\n"))
    put("cfg", "a_on.cfg", on)
    put("cfg", "assign.cfg", b"hwidth = 5\r\npi=3\r\ntime = $pi*2\r\nx\r\n\tcon_echo(\"t\")\r\n")

    # Archives: the default one as arcmake packs FILELIST.TXT, and the tests' shapes.
    conbmp = asset("conbmp.bmp")
    put("cf", "c.cf", archive([(b"conbmp.bmp", conbmp)]))
    put("cf", "mixed.cf", archive([(b"fnt(8x8).bin", font_file(3, 8, 8)), (b"Case.TXT", b"abc" * 20),
                                   (b"empty", b""), (b"../a.cfg", b"")]))
    put("cf", "empty.cf", archive([]))

    # BMP entries: the console picture and small 8-bit pictures of odd widths.
    put("bmp", "conbmp.bmp", conbmp)
    for w, h in ((1, 1), (3, 2), (5, 7), (8, 1)):
        put("bmp", "p%dx%d.bmp" % (w, h), bmp8(w, h, bytes((i * 3) & 0xFF for i in range(w * h))))

    # Fonts: cell w, h, spacing, a position, then a font file as glyphbake writes it.
    for n, w, h, x, y in ((3, 8, 8, 2, 3), (2, 4, 5, 250, 10), (26, 6, 9, 60, 20), (1, 1, 1, 0, 0)):
        put("font", "fnt%dx%d_%d" % (w, h, n), bytes([w, h, 1, x, y]) + font_file(n, w, h))

    # Scan code streams: the soak's key script in miniature.
    sessions = {
        "type_enter": key("console") + typed("sin(x)*2") + key("enter"),
        "edit_recall": key("console") + typed("x^2") + key("enter") + key("up") + key("left") +
        key("bcksp") + typed("3") + key("home") + key("del") + key("end") + key("enter") + key("down"),
        "modes": key("console") + typed("setvidmode(1)") + key("enter") + typed("setvidmode(0)") +
        key("enter") + key("console"),
        "scroll": key("console") + typed("con_setnlines(6)") + key("enter") + key("pgup") +
        key("pgdown") + key("f12") + key("esc"),
        "menu_keys": key("up") + key("down") + key("left") + key("right") + key("enter") + key("f12"),
        "dmem": key("console") + typed('con_printfl("%d",$dmem)') + key("enter") + key("tab"),
    }
    for n, s in sessions.items():
        put("keys", n, s)

    # Command lines (NUL between arguments) and #e= texts.
    cli = {
        "oneliner": [b"--headless", b"-e", b"shw(10)", b"-e", b"sin(x)*x", b"--shot", b"plot.png"],
        "bmp_scale": [b"--headless", b"--type=y2(1)", b"--scale", b"3", b"--shot", b"a.BMP"],
        "aspect": [b"--headless", b"--keys", b"plot.keys", b"--aspect", b"--shot=x.png"],
        "refused": [b"--headless", b"-e", b"caf\xc3\xa9", b"--shot", b"x.gif"],
        "window": [b"-e", b"exit(4)", b"--scale=2", b"--max-frames", b"10", b"--version"],
        "hash": [b"sin%28x%29*x+1%20%2B%202"],
        "record": [b"--headless", b"-e", b"sin(x)*x", b"--record", b"t.GIF", b"--record-keys=s.keys"],
    }
    for n, args in cli.items():
        put("cli", n, b"\0".join(args))

    # Key scripts: every kind of step, and a recorded session's and-steps.
    keyscripts = {
        "steps": b"# a plot\ntype sin(x)*x\nkey enter\nwait 3\nkey f12\ndown lshift\nkey a\nup lshift\n"
        b"key esc\ntype exit(0)\n",
        "recorded": b"# keys recorded by grapher\nwait 74\ndown lshift\nand down 9\nup 9\nand up lshift\n"
        b"and down x\nup x\ndown kp8\nand down rctrl\nup kp8\nand up rctrl\nwait 12\n",
        "refused": b"key a\nwait 2\nand down b\n",
        "crlf": b"KEY  Esc \r\nwait\t1\r\ndown capslck\r\nAND up capslck\r\n",
    }
    for n, s in keyscripts.items():
        put("keyscript", n, s)

    # Tools: arcmake's list with the files it names (f1 .. in the input's later parts).
    put("arcmake", "filelist", asset("FILELIST.TXT").replace(b"conbmp.bmp", b"f1") + SEP + conbmp[:2000])
    put("arcmake", "three", b"f1\r\nf2\r\n\r\nf3\r\n" + SEP + b"one" + SEP + b"" + SEP + b"three" * 50)
    put("arcmake", "missing", b"f1\r\nnothere\r\n" + SEP + b"x")

    put("sheetpack_pack", "two", bmp24(5, 3) + SEP + bmp24(2, 6, 3))
    put("sheetpack_pack", "mixed", bmp24(4, 4) + SEP + bmp8(3, 3, b"\1" * 9) + SEP + b"BM")
    put("sheetpack_unpack", "two",
        b"2\nleft.bmp 3 2\nright.bmp 2 3\n" + SEP + bmp8(5, 3, bytes(range(15))))
    put("sheetpack_unpack", "none", b"0\n" + SEP + bmp8(4, 1, b"\1\2\3\4"))

    put("glyphbake", "abc", font_src([65, 66, 67], 8, 8))
    put("glyphbake", "digits", font_src(list(range(48, 58)), 4, 5))
    put("glyphbake", "empty", font_src([], 3, 3))

    src = (b".386\r\n.model flat,C\r\n.data\r\nv dd 0\r\n.code\r\nmov eax, 1\r\nret\r\nend\r\n"
           b"after end\r\n")
    put("asmsplit", "two", b"f1\r\n;comment\r\n\r\nf2\r\n" + SEP + src + SEP + b".code\nnop\n\x1a.data\n")
    put("asmsplit", "missing", b"f1\r\nf9\r\n" + SEP + src)

    # Menus: the menu test's description, and small ones for each item type.
    with open(os.path.join(ROOT, "tests", "data", "menu", "menu.txt"), "rb") as f:
        put("menu", "menu.txt", f.read())
    put("menu", "types", b":Top\r\n<NAME=\"Go\" ACTION=\":Sub\"><NAME=\"Bar\" BAR=\"0 10 1\" VREF=\"$volume\">"
        b"<NAME=\"Sw\" TYPE=\"onoff\" VREF=\"$sound\"><NAME=\"L\" LIST=\"'a','con_echo(\"a\")','b','setvidmode(1)'\">"
        b"\r\n:Sub\r\n<\"Back\" ACTION=\"shw(5)|`shw(10)\" ALT=\"help text\">\r\n")


if __name__ == "__main__":
    main()
