// font.h -- compiled fixed-cell fonts: the file reader and the printer that falls back to
// the 8x8 font for a null Font.
//
// File: byte n, 256-byte code-to-glyph table (255 = none), then n glyphs of w*h bytes
// (0 = background).  The cell size comes from the name "fnt(WxH).bin", not the file.
#pragma once

#include <cstdint>

#include "gfx/surf.h"
#include "gfx/text8x8.h"
#include "sys/cf.h"

namespace grapher {

struct Font {
    std::uint8_t w, h, spacing;
    std::uint8_t *i2ctab;  // 256 bytes
    std::uint8_t *ftab;    // nchars glyphs of w*h bytes
    std::uint8_t nchars;   // glyph indexes >= nchars are "no glyph"
};

// A font in the static heap, or null (no entry, cell sides not 1..255, spacing not
// 0..255, no room).  Bytes a short file does not supply read as 0.
Font *Surf_LoadFnt(int w, int h, int spacing, CFArchive *a, const char *name);
// Null font: Surf_Print8X8 with biosfont.  Otherwise returns the text's length; text is
// clipped at the surface edges.
int Surf_Print(int x, int y, SurfColour colour, const Font *font, Surface *dst, const char *text);
int Surf_Printf(int x, int y, SurfColour colour, const Font *font, Surface *dst, const char *fmt,
                ...) __attribute__((format(printf, 6, 7)));
int Surf_GetFntW(const Font *font);  // w + spacing, 8 for null
int Surf_GetFntH(const Font *font);  // h + spacing, 8 for null

}  // namespace grapher
