// surf.h -- 8-bit palettised surfaces and rectangles, kept in the relocating dynamic heap.
//
// Notes the drawing code relies on:
//  - data is w * h bytes, top row first; w is also the row pitch.  Colour 0 is the cleared
//    background and the transparent key.
//  - A pixel store is a dynamic-heap block whose owner slot is the record's data field; a
//    record made by Surf_Create is a block whose owner slot is the caller's pointer
//    variable.  Both can move on any Mem_DFree: reach a heap surface only through that
//    variable, and never keep a pixel address across a call that may free a block.
#pragma once

#include <cstdint>

namespace grapher {

struct Surface {
    std::int32_t w, h;
    std::uint8_t *data;
};

struct Rect {
    std::int32_t x, y, w, h;
};

// Allocates w * h bytes (not cleared) with s->data as owner slot.  Refuses a negative
// size and a store that s->data already holds (release it first).  1 / 0.
int Surf_Alloc(Surface *s);
// Releases the store registered for s->data (the heap nulls it).  0 when there is none.
int Surf_Free(Surface *s);
// A record in the dynamic heap owned by *var, with a store of w * h bytes.  1 on success;
// on any failure 0 with *var null (a record that got no pixels is released again).
int Surf_Create(Surface **var, int w, int h);
// Releases the pixels, then the record; *var becomes null.  0 (record kept) when the
// record has no pixel store or var is null.
int Surf_Dispose(Surface **var);

}  // namespace grapher
