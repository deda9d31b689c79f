// font.cpp -- compiled fonts: loading from the archive and clipped printing.
#include "gfx/font.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sys/mem.h"

namespace grapher {

// Loads fixed-cell fonts from an archive entry into the static heap and prints text with them,
// clipped to the destination surface. The loader reads the entry strictly in sequence: glyph
// count, 256-byte code table, then glyph bytes, so its reads cannot be reordered. The printer maps
// each character through that table to a glyph and paints its nonzero bytes in a flat colour or
// from a pattern surface. A null font is valid when printing or measuring and selects the 8x8 text
// path and its cell size.
Font *Surf_LoadFnt(int w, int h, int spacing, CFArchive *a, const char *name) {
    // The record keeps each metric in one byte; other sizes cannot be represented.
    if (w < 1 || w > 255 || h < 1 || h > 255 || spacing < 0 || spacing > 255) return nullptr;
    if (CF_Curr(a, name) != 1) return nullptr;
    Font *f = static_cast<Font *>(Mem_SAlloc(sizeof(Font)));
    if (!f) return nullptr;
    std::uint8_t *tab = static_cast<std::uint8_t *>(Mem_SAlloc(256));
    if (!tab) return nullptr;
    f->w = static_cast<std::uint8_t>(w);
    f->h = static_cast<std::uint8_t>(h);
    f->spacing = static_cast<std::uint8_t>(spacing);
    f->i2ctab = tab;
    f->ftab = nullptr;
    // Whatever a short file does not supply reads as 0: no glyph count, glyph 0, blank ink.
    std::uint8_t n = 0;
    if (CF_CRead(a, &n, 0, 1) != 1) n = 0;
    std::memset(tab, 0, 256);
    CF_CRead(a, tab, 0, 256);
    // At most 255 * 255 * 255 = 16581375 bytes, so the later cast to int cannot overflow.
    const std::uint64_t gsize = static_cast<std::uint64_t>(w) * h * n;
    // A font without glyphs still gets one byte, because Surf_Print draws nothing and returns
    // early when ftab is null.
    std::uint8_t *glyphs = static_cast<std::uint8_t *>(Mem_SAlloc(gsize ? gsize : 1));
    if (!glyphs) return nullptr;
    std::memset(glyphs, 0, gsize);
    if (gsize) CF_CRead(a, glyphs, 0, static_cast<int>(gsize));
    f->ftab = glyphs;
    f->nchars = n;
    return f;
}

int Surf_GetFntW(const Font *font) { return font ? font->w + font->spacing : 8; }
int Surf_GetFntH(const Font *font) { return font ? font->h + font->spacing : 8; }

int Surf_Print(int x, int y, SurfColour colour, const Font *font, Surface *dst, const char *text) {
    if (!font) return Surf_Print8X8(x, y, colour, biosfont, dst, text);
    if (!text) return 0;
    const int len = static_cast<int>(std::strlen(text));
    if (!dst || !dst->data || dst->w <= 0 || dst->h <= 0 || !font->i2ctab || !font->ftab)
        return len;
    // Values 0 to 255 are palette indexes; anything larger is the address of a pattern Surface,
    // which must stay valid throughout the call.
    const Surface *pat =
        colour > 255 ? reinterpret_cast<const Surface *>(static_cast<std::uintptr_t>(colour))
                     : nullptr;
    if (pat && !pat->data) return len;
    const std::int64_t psize =
        (pat && pat->w > 0 && pat->h > 0) ? static_cast<std::int64_t>(pat->w) * pat->h : 0;
    const std::uint8_t ink = static_cast<std::uint8_t>(colour);
    const std::int64_t fw = font->w, fh = font->h, cell = fw * fh;
    const std::int64_t W = dst->w, H = dst->h;
    std::int64_t cx = x, cy = y;  // wide, so long texts cannot wrap the coordinates
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == 13) {
            cy += fh;
            continue;
        }
        if (*p == 9) {
            cx += 4 * fw;
            continue;
        }
        const unsigned g = font->i2ctab[*p];
        if (g != 255 && g < font->nchars) {
            // The visible part of the cell; nothing outside the surface is touched.
            const std::int64_t k0 = cx < 0 ? -cx : 0, r0 = cy < 0 ? -cy : 0;
            // With W = 320, cx = 316 and fw = 8, k1 is 4; with cx = -3, k0 is 3. A cell wholly
            // outside gives an empty range.
            const std::int64_t k1 = W - cx < fw ? W - cx : fw, r1 = H - cy < fh ? H - cy : fh;
            const std::uint8_t *glyph = font->ftab + g * cell;
            for (std::int64_t r = r0; r < r1; ++r) {
                std::uint8_t *row = dst->data + (cy + r) * W + cx;
                const std::uint8_t *grow = glyph + r * fw;
                for (std::int64_t k = k0; k < k1; ++k) {
                    if (!grow[k]) continue;
                    if (!pat) {
                        row[k] = ink;
                    } else {
                        // The pattern is read as a linear run restarted for each glyph, ignoring
                        // its own width: row 2, column 3 of an 8-wide cell takes byte 19. Clipping
                        // does not shift it.
                        const std::int64_t idx = r * fw + k;
                        if (idx < psize) row[k] = pat->data[idx];
                    }
                }
            }
        }
        // Characters without a glyph advance too, leaving a blank cell.
        cx += fw + font->spacing;
    }
    return len;
}

int Surf_Printf(int x, int y, SurfColour colour, const Font *font, Surface *dst, const char *fmt,
                ...) {
    va_list ap;
    va_start(ap, fmt);
    // The lambda holds the arguments by reference, so it must not outlive this call.
    const int r = Text_VPrint(
        fmt, ap, [&](const char *text) { return Surf_Print(x, y, colour, font, dst, text); });
    va_end(ap);
    return r;
}

}  // namespace grapher
