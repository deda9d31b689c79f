// text8x8.cpp -- 8x8 text: clipped span drawers in a solid colour or from a pattern, and
// the printers that split a text into lines.
#include "gfx/text8x8.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace grapher {

// The visible part of a span: characters [first, first+n), the first one's hidden
// columns, glyph rows [r0, r1), and the left pixel of the first drawn character.
struct Span8 {
    const unsigned char *text;
    std::int64_t n;
    int hidden;
    int r0, r1;
    std::int64_t cx;  // cell x of the first remaining character
};

// Byte k of the mask is 0xFF where glyph bit 7 - k is set (column k, lowest address first).
static std::uint64_t GlyphMask(unsigned bits) {
    static std::uint64_t table[256];
    static bool built = false;
    if (!built) {
        for (unsigned b = 0; b < 256; ++b) {
            std::uint64_t m = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (0x80u >> k)) m |= std::uint64_t(0xFF) << (8 * k);
            table[b] = m;
        }
        built = true;
    }
    return table[bits & 0xFF];
}

static bool ClipSpan(int x, int y, const char *text, int count, const Surface *d, Span8 *s) {
    if (!d || !d->data || !text || count <= 0 || d->w <= 0 || d->h <= 0) return false;
    if (y <= -8 || y >= d->h || x >= d->w) return false;
    s->r0 = y < 0 ? -y : 0;
    s->r1 = (d->h - y < 8) ? d->h - y : 8;
    std::int64_t cx = x, n = count;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    s->hidden = 0;
    if (cx < 0) {
        std::int64_t drop = (-cx) / 8;
        if (drop >= n) return false;
        t += drop;
        n -= drop;
        cx += 8 * drop;
        s->hidden = static_cast<int>(-cx);
    }
    // Characters whose cell starts at or beyond the right edge are not drawn.
    std::int64_t fit = (static_cast<std::int64_t>(d->w) - cx + 7) / 8;
    if (fit <= 0) return false;
    if (n > fit) n = fit;
    s->text = t;
    s->n = n;
    s->cx = cx;
    return true;
}

int DrawString8X8(int x, int y, int colour, const unsigned char *font, const char *text, int count,
                  Surface *dst) {
    Span8 s;
    if (!font || !ClipSpan(x, y, text, count, dst, &s)) return 0;
    const std::uint8_t c = static_cast<std::uint8_t>(colour);
    const std::uint64_t fill = 0x0101010101010101ull * c;  // once per call
    const std::int64_t w = dst->w;
    std::uint8_t *rows[8];  // row starts, so a character costs no multiplication
    for (int r = s.r0; r < s.r1; ++r) rows[r] = dst->data + (static_cast<std::int64_t>(y) + r) * w;
    for (std::int64_t i = 0; i < s.n; ++i) {
        const std::int64_t cx = s.cx + 8 * i;
        const int k0 = i == 0 ? s.hidden : 0;
        const int k1 = (w - cx < 8) ? static_cast<int>(w - cx) : 8;
        const unsigned char *g = font + 8 * s.text[i];
        if (k0 == 0 && k1 == 8) {
            // A whole cell: each glyph row is one 8-byte read-merge-write of the row.
            for (int r = s.r0; r < s.r1; ++r) {
                const unsigned bits = g[r];
                if (!bits) continue;
                std::uint8_t *row = rows[r] + cx;
                const std::uint64_t m = GlyphMask(bits);
                std::uint64_t v;
                std::memcpy(&v, row, 8);
                v = (v & ~m) | (fill & m);
                std::memcpy(row, &v, 8);
            }
            continue;
        }
        for (int r = s.r0; r < s.r1; ++r) {
            const unsigned bits = g[r];
            if (!bits) continue;
            std::uint8_t *row = rows[r] + cx;
            for (int k = k0; k < k1; ++k)
                if (bits & (0x80u >> k)) row[k] = c;
        }
    }
    return 1;
}

int DrawString8X8S(int x, int y, const Surface *pattern, const unsigned char *font,
                   const char *text, int count, Surface *dst) {
    Span8 s;
    if (!font || !pattern || !pattern->data || !ClipSpan(x, y, text, count, dst, &s)) return 0;
    // The pattern is read only as far as its store goes, whatever its shape.
    const std::int64_t psize =
        (pattern->w > 0 && pattern->h > 0) ? static_cast<std::int64_t>(pattern->w) * pattern->h : 0;
    const std::uint8_t *pd = pattern->data;
    const std::int64_t w = dst->w;
    for (std::int64_t i = 0; i < s.n; ++i) {
        const std::int64_t cx = s.cx + 8 * i;
        const int k0 = i == 0 ? s.hidden : 0;
        const int k1 = (w - cx < 8) ? static_cast<int>(w - cx) : 8;
        const unsigned char *g = font + 8 * s.text[i];
        std::int64_t counter = 0;
        for (int r = s.r0; r < s.r1; ++r) {
            const unsigned bits = g[r];
            std::uint8_t *row = dst->data + (static_cast<std::int64_t>(y) + r) * w + cx;
            for (int k = k0; k < k1; ++k, ++counter)
                if ((bits & (0x80u >> k)) && counter < psize) row[k] = pd[counter];
        }
    }
    return 1;
}

static int DrawLine(int x, int y, SurfColour colour, const unsigned char *font, Surface *dst,
                    const char *line, int n) {
    if (colour > 255)
        return DrawString8X8S(
            x, y, reinterpret_cast<const Surface *>(static_cast<std::uintptr_t>(colour)), font,
            line, n, dst);
    return DrawString8X8(x, y, static_cast<int>(colour), font, line, n, dst);
}

int Surf_Print8X8(int x, int y, SurfColour colour, const unsigned char *font, Surface *dst,
                  const char *text) {
    if (!text || !*text || !dst) return 0;
    char line[TEXT_BUFSIZE];
    int len = 0, res = 0;
    std::int64_t cy = y;  // kept wide: stepping past the bottom must not wrap round
    auto put = [&](char c) {
        if (len < TEXT_BUFSIZE - 1) line[len++] = c;  // an over-long line is cut
    };
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (c == 9) {
            for (int k = 0; k < 4; ++k) put(' ');
        } else if (c == 10 || c == 13) {
            if (p[1] == 10 || p[1] == 13) ++p;
            if (len > 0) res |= DrawLine(x, static_cast<int>(cy), colour, font, dst, line, len);
            cy += 8;
            len = 0;
            if (cy > dst->h) return res;
        } else {
            put(c);
        }
    }
    if (len > 0) res |= DrawLine(x, static_cast<int>(cy), colour, font, dst, line, len);
    return res;
}

int Surf_Printf8X8(int x, int y, SurfColour colour, const unsigned char *font, Surface *dst,
                   const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int r = Text_VPrint(
        fmt, ap, [&](const char *text) { return Surf_Print8X8(x, y, colour, font, dst, text); });
    va_end(ap);
    return r;
}

}  // namespace grapher
