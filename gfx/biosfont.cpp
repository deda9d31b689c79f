// biosfont.cpp -- the one home of the biosfont table, generated from the video BIOS.
#include "gfx/text8x8.h"

namespace grapher {
#if __has_include("gfx/biosfont.h")
#include "gfx/biosfont.h"
#else
// Until the generated table is in the tree the glyphs are blank.
unsigned char biosfont[2048] = {};
#endif
}  // namespace grapher
