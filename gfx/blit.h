// blit.h -- the eight blitters: same-size or scaled, plain, colour-keyed, faded, blended.
//
// Each returns dst->data when pixels were processed and null when the clipped area is
// empty.  No pixel outside the source surface is read and none outside the destination
// written, whatever the rectangles; null pointers and out-of-range levels draw nothing.
// Where both rectangles overhang the same left (top) edge only the larger overhang is
// skipped, so the whole visible overlap is drawn.  Scaled variants map all of A onto all
// of B in 16.16 fixed point: destination column i of B samples source column
// A.x + floor(i * xstep / 65536), xstep = A.w * 65536 / B.w; columns whose sample falls
// outside the source surface are not drawn.
#pragma once

#include <cstdint>

#include "gfx/surf.h"

namespace grapher {

std::uint8_t *DrawSurface8(const Rect *a, const Rect *b, const Surface *src, Surface *dst);
std::uint8_t *DrawSurface8C(const Rect *a, const Rect *b, const Surface *src, Surface *dst);
std::uint8_t *DrawSurface8F(const Rect *a, const Rect *b, const Surface *src, Surface *dst, int f);
std::uint8_t *DrawSurface8T(const Rect *a, const Rect *b, const Surface *src, Surface *dst, int f,
                            int t);
std::uint8_t *DrawSurface8S(const Rect *a, const Rect *b, const Surface *src, Surface *dst);
std::uint8_t *DrawSurface8CS(const Rect *a, const Rect *b, const Surface *src, Surface *dst);
std::uint8_t *DrawSurface8FS(const Rect *a, const Rect *b, const Surface *src, Surface *dst, int f);
std::uint8_t *DrawSurface8TS(const Rect *a, const Rect *b, const Surface *src, Surface *dst, int f,
                             int t);

}  // namespace grapher
