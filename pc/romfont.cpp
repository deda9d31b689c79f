// romfont.cpp -- the 8x8 font of the virtual PC's video ROM: the same glyph table the
// program draws with (common/font8x8.h, linked from grapher_font).
#include <cstdint>

#include "common/font8x8.h"
#include "pc/state.h"

namespace vpc {

const std::uint8_t *RomFontSource() {
    static_assert(sizeof font8x8_glyphs == 2048, "256 glyphs of 8 bytes");
    return font8x8_glyphs;
}

}  // namespace vpc
