// romfont.cpp -- the 8x8 font of the virtual PC's video ROM: the same glyph table the
// program draws with, taken from the build's copy of it (a blank font until one exists).
#include <cstdint>

#include "pc/state.h"

#if __has_include("vgarom_font.inc")
// The table may sit in the global namespace or in a namespace of its own; either way it is
// renamed and kept apart here, so the program's one definition of it stays the only one.
namespace vpc_romfont {
namespace grapher {}
using namespace grapher;
#define biosfont vpc_rom_biosfont
#include "vgarom_font.inc"
#undef biosfont
}  // namespace vpc_romfont
#define VPC_HAVE_ROM_FONT 1
#endif

namespace vpc {

const std::uint8_t *RomFontSource() {
#ifdef VPC_HAVE_ROM_FONT
    static_assert(sizeof vpc_romfont::vpc_rom_biosfont == 2048, "256 glyphs of 8 bytes");
    return reinterpret_cast<const std::uint8_t *>(vpc_romfont::vpc_rom_biosfont);
#else
    static const std::uint8_t blank[2048] = {};
    return blank;
#endif
}

}  // namespace vpc
