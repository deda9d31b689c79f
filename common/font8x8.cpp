// font8x8.cpp -- the one definition of the 8x8 glyph table: gfx/biosfont.h as ROMGLYPH wrote
// it, renamed so that neither the program's nor the machine's namespace owns it.
#include "common/font8x8.h"

// Without the table every glyph would be blank: better no build at all.
#if !__has_include("gfx/biosfont.h")
#error "gfx/biosfont.h is missing: ROMGLYPH writes it from a VGA BIOS image"
#endif

#define biosfont font8x8_glyphs
#include "gfx/biosfont.h"
#undef biosfont
