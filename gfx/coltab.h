// coltab.h -- fade and blend lookup tables built against vid_pal for the F and T blitters.
//
// Fade row of colour i: N = 1 << FADE8TabShift bytes at i << shift; levels 0..H-1 darken
// towards black, H = (N-1) >> 1 is i, H+1..N-2 brighten to (64,64,64), N-1 is i.
// Blend entry ((a*256 + b) << TRANSP8TabShift) + t: t/(N-1) of the way from a to b.
// Nearest colours take the HIGHER index on ties (unlike Vid_FindRGB).
#pragma once

#include <cstdint>

namespace grapher {

// The fade table: 256 rows of FADE8TabSize levels, in the static heap; null until built.
extern std::uint8_t *FADE8Tab;
// log2 of the fade levels of a row, and the levels themselves (1 << shift).
extern std::int32_t FADE8TabShift, FADE8TabSize;
// The blend table: 65536 colour pairs of TRANSP8TabSize levels, static heap; null until built.
extern std::uint8_t *TRANSP8Tab;
// log2 of the blend levels of a pair, and the levels themselves (1 << shift).
extern std::int32_t TRANSP8TabShift, TRANSP8TabSize;
// Both tables gone (null, shift and size 0), as at program start; their blocks are the
// static heap's to forget.
void ColTab_ResetState();

enum { FADE_MINSHIFT = 2, FADE_MAXSHIFT = 16, TRANSP_MINSHIFT = 1, TRANSP_MAXSHIFT = 14 };

// Allocate in the static heap and build from vid_pal.  1 built; 0 for a shift outside
// the accepted range, no palette, or no room (the table pointer is then null).
int Vid_InitFadeTab(int shift);
int Vid_InitTranspTab(int shift);
// Fill the table already at FADE8Tab / TRANSP8Tab.  1 done, 0 refused (shift out of
// range, null table or palette).
int InitFADE8Tab(int shift, const std::uint8_t *pal);
int InitTRANSP8Tab(int shift, const std::uint8_t *pal);

// The tables' nearest-colour rule, for a target in palette units.
int ColTab_Nearest(float r, float g, float b, const std::uint8_t *pal);

}  // namespace grapher
