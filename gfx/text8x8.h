// text8x8.h -- the fixed 8x8 font: span drawers and the line-splitting printers.
//
// Colour arguments of the printers are wide enough for a pointer: 0..255 (or any value
// up to 255, low byte used) is a palette index, above 255 the value is the address of a
// pattern Surface whose first pixel bytes supply the colours (Surf_Pattern makes one).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/font8x8.h"
#include "gfx/surf.h"

namespace grapher {

// The 2048-byte BIOS glyph table, codes 0-255, 8 bytes each, bit 7 leftmost: the machine's
// video ROM shows the same bytes (common/font8x8.h).
inline constexpr unsigned char (&biosfont)[2048] = font8x8_glyphs;

typedef std::intptr_t SurfColour;
inline SurfColour Surf_Pattern(const Surface *pattern) {
    return static_cast<SurfColour>(reinterpret_cast<std::uintptr_t>(pattern));
}

enum { TEXT_BUFSIZE = 1024 };

// 1 when some part of the text lies inside the surface, 0 otherwise.
int DrawString8X8(int x, int y, int colour, const unsigned char *font, const char *text, int count,
                  Surface *dst);
// As DrawString8X8, colours taken from the pattern's pixel bytes (never past its store).
int DrawString8X8S(int x, int y, const Surface *pattern, const unsigned char *font,
                   const char *text, int count, Surface *dst);
// Splits text into lines (tab = 4 spaces, CR/LF pairs one break); lines cut at 1023.
int Surf_Print8X8(int x, int y, SurfColour colour, const unsigned char *font, Surface *dst,
                  const char *text);
int Surf_Printf8X8(int x, int y, SurfColour colour, const unsigned char *font, Surface *dst,
                   const char *fmt, ...) __attribute__((format(printf, 6, 7)));

// The printf-style printers' one step: formats into TEXT_BUFSIZE bytes (longer texts are cut)
// and returns print (text); a null format prints nothing and gives 0.
template <class Print>
int Text_VPrint(const char *fmt, std::va_list ap, Print print) {
    if (!fmt) return 0;
    char buf[TEXT_BUFSIZE];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return print(static_cast<const char *>(buf));
}

}  // namespace grapher
