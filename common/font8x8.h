// font8x8.h -- the video BIOS's 8x8 glyph table, shared by the program (its text drawers) and
// the virtual PC (its video ROM and text screen), under a name that belongs to neither.
#pragma once

// 256 glyphs of 8 bytes each, bit 7 leftmost: gfx/biosfont.h, ROMGLYPH's output, compiled once
// in common/font8x8.cpp (library grapher_font).
extern unsigned char font8x8_glyphs[2048];
