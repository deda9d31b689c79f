// concmd.cpp -- the console and video commands of the standard library table: printing
// through a checked format, video mode and brightness changes, and the two memory dumps.
#include "ui/concmd.h"

#include <cstdio>
#include <cstring>

#include "gfx/vid.h"
#include "sys/platform.h"
#include "sys/stub32.h"
#include "ui/console.h"
#include "ui/menu.h"

namespace grapher {

namespace {

enum { FMT_MAXDIGITS = 2, FMT_MAXFLAGS = 5 };

// The user's format text is never handed to printf.  It is parsed here: plain text and
// "%%" are copied, and its one conversion (flags, a width and a precision of at most two
// digits, no '*', no length modifier, a conversion letter of the argument's kind) is
// rebuilt as a small format of our own and applied to the value alone.  Anything else
// refuses the whole text.  The result is at most CON_FMTBUF - 1 characters.
struct Conversion {
    char spec[16];  // "%" flags width .precision letter, zero-terminated
};

// 1 formatted, 0 refused.  allowed: the conversion letters of the argument's kind.
int FormatOne(const char *fmt, const char *allowed, char *out, std::size_t outsize,
              Conversion *conv, std::size_t *convat) {
    if (!fmt) return 0;
    std::size_t o = 0;
    int found = 0;
    for (const char *p = fmt; *p;) {
        if (*p != '%') {
            if (o + 1 < outsize) out[o++] = *p;
            ++p;
            continue;
        }
        if (p[1] == '%') {
            if (o + 1 < outsize) out[o++] = '%';
            p += 2;
            continue;
        }
        if (found) return 0;
        found = 1;
        std::size_t s = 0;
        conv->spec[s++] = '%';
        ++p;
        int flags = 0;
        while (*p && std::strchr("-+ #0", *p)) {
            if (++flags > FMT_MAXFLAGS) return 0;
            conv->spec[s++] = *p++;
        }
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (++digits > FMT_MAXDIGITS) return 0;
            conv->spec[s++] = *p++;
        }
        if (*p == '.') {
            conv->spec[s++] = *p++;
            digits = 0;
            while (*p >= '0' && *p <= '9') {
                if (++digits > FMT_MAXDIGITS) return 0;
                conv->spec[s++] = *p++;
            }
        }
        if (!*p || !std::strchr(allowed, *p)) return 0;
        conv->spec[s++] = *p++;
        conv->spec[s] = 0;
        *convat = o;
    }
    if (!found) return 0;
    out[o] = 0;
    return 1;
}

// Splices the formatted value into the copied text at the conversion's place.
void Splice(const char *text, std::size_t at, const char *value, char *line, std::size_t size) {
    std::size_t o = 0;
    auto put = [&](const char *s, std::size_t n) {
        for (std::size_t i = 0; i < n && s[i] && o + 1 < size; ++i) line[o++] = s[i];
    };
    put(text, at);
    put(value, size);
    put(text + at, size);
    line[o] = 0;
}

// The printers' one path: the format checked against the argument's kind (allowed; refused
// with the message refusal), the value formatted by format_value (spec, out, size) with the
// rebuilt conversion, spliced in and printed.
template <class FormatValue>
word PrintChecked(const char *fmt, const char *allowed, const char *refusal,
                  FormatValue format_value) {
    char text[CON_FMTBUF], value[CON_FMTBUF], line[CON_FMTBUF];
    Conversion c;
    std::size_t at = 0;
    if (!FormatOne(fmt, allowed, text, sizeof text, &c, &at)) {
        Con_Print(refusal);
        return W_Int(0);
    }
    format_value(c.spec, value, sizeof value);
    Splice(text, at, value, line, sizeof line);
    Con_Print(line);
    return W_Int(0);
}

}  // namespace

word stdf_con_printff(const word *a) {
    return PrintChecked(W_ToText(a[0]), "fFeEgGaA",
                        "con_printff: format refused (one %f %e %g or %a)",
                        [a](const char *spec, char *value, std::size_t size) {
                            std::snprintf(value, size, spec, static_cast<double>(W_ToFloat(a[1])));
                        });
}

word stdf_con_printfl(const word *a) {
    return PrintChecked(W_ToText(a[0]), "diouxXc",
                        "con_printfl: format refused (one %d %i %o %u %x or %c)",
                        [a](const char *spec, char *value, std::size_t size) {
                            const std::int32_t v = W_ToInt(a[1]);
                            // An unsigned conversion of a negative number prints its 32-bit
                            // pattern, as it did.
                            if (std::strchr("ouxX", spec[std::strlen(spec) - 1]))
                                std::snprintf(value, size, spec, static_cast<unsigned>(v));
                            else
                                std::snprintf(value, size, spec, static_cast<int>(v));
                        });
}

word stdf_con_echo(const word *a) {
    Con_Print(W_ToText(a[0]));
    return W_Int(0);
}

word stdf_setvidmode(const word *a) {
    const int n = W_ToInt(a[0]);
    const float oldh = static_cast<float>(vid_buf.h);
    if (!Vid_SetMode(n)) {
        Con_Printf("Vid_SetMode(%d) failed!", n);
        return W_Int(0);
    }
    Menu_VidApply();
    // The console keeps its share of the screen's height.
    if (oldh > 0.0f)
        Con_SetnLines(
            TruncI32(static_cast<float>(vid_buf.h) / oldh * static_cast<float>(con_lines)));
    Con_Printf("Current video mode: %dX%d", vid_buf.w, vid_buf.h);
    return W_Int(n);
}

word stdf_setbrightness(const word *a) {
    const int step = W_ToInt(a[0]);
    Vid_SetBrightness(step);
    Con_Printf("Brightness: %d", step);
    return W_Int(0);
}

namespace {

// One dump line of up to 8 bytes: "%08X:", "%02X " per byte, then the bytes as characters
// with 0 shown as 0xFF.  Eight bytes make 41 characters.
void DumpLine(std::uint32_t addr, const std::uint8_t *bytes, int n) {
    char line[CON_LINELEN];
    int o = std::snprintf(line, sizeof line, "%08X:", addr);
    for (int i = 0; i < n; ++i) o += std::snprintf(line + o, sizeof line - o, "%02X ", bytes[i]);
    for (int i = 0; i < n; ++i) line[o++] = static_cast<char>(bytes[i] ? bytes[i] : 0xFF);
    line[o] = 0;
    Con_Print(line);
}

// 32 lines from addr, reading only addresses up to last (inclusive); the dump stops at it.
void Dump(std::uint32_t addr, std::uint64_t last, std::uint8_t (*read)(std::uint64_t)) {
    for (int l = 0; l < 32; ++l) {
        const std::uint64_t at = static_cast<std::uint64_t>(addr) + 8u * l;
        if (at > last) break;
        std::uint8_t bytes[8];
        int n = 0;
        while (n < 8 && at + n <= last) {
            bytes[n] = read(at + n);
            ++n;
        }
        DumpLine(static_cast<std::uint32_t>(at), bytes, n);
    }
}

std::uint8_t ReadData(std::uint64_t off) { return Plat_RegionBase()[off]; }
std::uint8_t ReadLinear(std::uint64_t addr) {
    return static_cast<std::uint8_t>(peek(static_cast<std::uint32_t>(addr)));
}

}  // namespace

word stdf_dumpmem(const word *a) {
    const std::uint32_t addr = static_cast<std::uint32_t>(W_ToInt(a[0]));
    Con_Printf("Dump at %X", addr);
    const std::uint32_t limit = Plat_SegLimit(Plat_DataSel());
    if (addr > limit || !Plat_RegionBase()) return W_Int(0);
    Dump(addr, limit, ReadData);
    return W_Int(0);
}

word stdf_dumpmem0(const word *a) {
    const std::uint32_t addr = static_cast<std::uint32_t>(W_ToInt(a[0]));
    Con_Printf("Dump at %X", addr);
    // Only memory the machine backs is read: a dump that would run into a gap (or past the
    // top of the 32-bit space) is shortened there, and one that starts in a gap shows nothing.
    const std::uint32_t backed = Plat_Backed(addr, 256);
    if (backed) Dump(addr, static_cast<std::uint64_t>(addr) + backed - 1, ReadLinear);
    return W_Int(0);
}

}  // namespace grapher
