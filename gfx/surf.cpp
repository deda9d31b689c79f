// surf.cpp -- allocation and release of surfaces in the dynamic heap.
#include "gfx/surf.h"

#include "sys/mem.h"

namespace grapher {

int Surf_Alloc(Surface *s) {
    if (!s || s->w < 0 || s->h < 0) return 0;
    // A store the record already holds would be orphaned (and its slot is registered).
    if (s->data) return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(s->w) * static_cast<std::uint64_t>(s->h);
    return Mem_DAlloc(&s->data, size) ? 1 : 0;
}

int Surf_Free(Surface *s) {
    if (!s || !s->data) return 0;
    return Mem_DFree(&s->data) ? 1 : 0;
}

int Surf_Create(Surface **var, int w, int h) {
    if (!var) return 0;
    if (w < 0 || h < 0) {
        *var = nullptr;
        return 0;
    }
    if (!Mem_DAlloc(var, sizeof(Surface))) {
        *var = nullptr;
        return 0;
    }
    (*var)->w = w;
    (*var)->h = h;
    (*var)->data = nullptr;
    if (!Surf_Alloc(*var)) {
        // A record without pixels is of no use to anyone; give it back.
        Mem_DFree(var);
        *var = nullptr;
        return 0;
    }
    return 1;
}

int Surf_Dispose(Surface **var) {
    if (!var || !*var) return 0;
    if (!Surf_Free(*var)) return 0;
    // The free may have moved the record; *var was rewritten by the heap.
    return Mem_DFree(var) ? 1 : 0;
}

}  // namespace grapher
