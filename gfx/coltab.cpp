// coltab.cpp -- building the fade and blend tables by exhaustive nearest-colour search.
#include "gfx/coltab.h"

#include <cmath>

#include "gfx/vid.h"
#include "sys/mem.h"

namespace grapher {

std::uint8_t *FADE8Tab = nullptr;
std::int32_t FADE8TabShift = 0, FADE8TabSize = 0;
std::uint8_t *TRANSP8Tab = nullptr;
std::int32_t TRANSP8TabShift = 0, TRANSP8TabSize = 0;

static inline std::uint32_t RoundDist(float t, int p) {
    return static_cast<std::uint32_t>(std::nearbyint(std::fabs(t - static_cast<float>(p))));
}

int ColTab_Nearest(float r, float g, float b, const std::uint8_t *pal) {
    // Palette components are 0..63, so each component's rounded distance is looked up
    // rather than recomputed for all 256 entries.
    std::uint32_t dr[64], dg[64], db[64];
    for (int p = 0; p < 64; ++p)
        dr[p] = RoundDist(r, p), dg[p] = RoundDist(g, p), db[p] = RoundDist(b, p);
    std::uint32_t best = 0xFFFFFFFFu;
    int bi = 0;
    for (int k = 0; k < 256; ++k) {
        const int pr = pal[3 * k], pg = pal[3 * k + 1], pb = pal[3 * k + 2];
        const std::uint32_t d = (pr < 64 ? dr[pr] : RoundDist(r, pr)) +
                                (pg < 64 ? dg[pg] : RoundDist(g, pg)) +
                                (pb < 64 ? db[pb] : RoundDist(b, pb));
        if (d <= best) {  // ties go to the higher index
            best = d;
            bi = k;
        }
    }
    return bi;
}

// The blocks Vid_Init* allocated and their sizes: a rebuild with a larger shift must not
// run past them.  A table installed by other code is the caller's to size.
static std::uint8_t *fade_block, *transp_block;
static std::uint64_t fade_cap, transp_cap;

int InitFADE8Tab(int shift, const std::uint8_t *pal) {
    if (shift < FADE_MINSHIFT || shift > FADE_MAXSHIFT || !pal || !FADE8Tab) return 0;
    if (FADE8Tab == fade_block && (static_cast<std::uint64_t>(256) << shift) > fade_cap) return 0;
    FADE8TabShift = shift;
    FADE8TabSize = 1 << shift;
    const int N = FADE8TabSize, H = (N - 1) >> 1;
    for (int i = 0; i < 256; ++i) {
        std::uint8_t *row = FADE8Tab + (static_cast<std::size_t>(i) << shift);
        const float r = pal[3 * i], g = pal[3 * i + 1], b = pal[3 * i + 2];
        row[N - 1] = static_cast<std::uint8_t>(i);
        row[H] = static_cast<std::uint8_t>(i);
        float sr = r / H, sg = g / H, sb = b / H;
        float tr = 0, tg = 0, tb = 0;
        for (int l = 0; l < H; ++l) {
            row[l] = static_cast<std::uint8_t>(ColTab_Nearest(tr, tg, tb, pal));
            tr += sr, tg += sg, tb += sb;
        }
        // The white end is 64, one above the DAC's scale.
        sr = (64 - r) / H, sg = (64 - g) / H, sb = (64 - b) / H;
        tr = 64, tg = 64, tb = 64;
        for (int l = N - 2; l > H; --l) {
            row[l] = static_cast<std::uint8_t>(ColTab_Nearest(tr, tg, tb, pal));
            tr -= sr, tg -= sg, tb -= sb;
        }
    }
    return 1;
}

int InitTRANSP8Tab(int shift, const std::uint8_t *pal) {
    if (shift < TRANSP_MINSHIFT || shift > TRANSP_MAXSHIFT || !pal || !TRANSP8Tab) return 0;
    if (TRANSP8Tab == transp_block && (static_cast<std::uint64_t>(65536) << shift) > transp_cap)
        return 0;
    TRANSP8TabShift = shift;
    TRANSP8TabSize = 1 << shift;
    const int N = TRANSP8TabSize;
    const float D = static_cast<float>(N - 1);
    for (int a = 0; a < 256; ++a) {
        const float ar = pal[3 * a], ag = pal[3 * a + 1], ab = pal[3 * a + 2];
        for (int b = 0; b < 256; ++b) {
            const float br = pal[3 * b], bg = pal[3 * b + 1], bb = pal[3 * b + 2];
            std::uint8_t *cell = TRANSP8Tab + ((static_cast<std::size_t>(a) * 256 + b) << shift);
            for (int t = 0; t < N; ++t) {
                const float f = static_cast<float>(t) / D;
                cell[t] = static_cast<std::uint8_t>(ColTab_Nearest(
                    ar + (br - ar) * f, ag + (bg - ag) * f, ab + (bb - ab) * f, pal));
            }
        }
    }
    return 1;
}

// Takes entries << shift bytes from the static heap for *tab, keeps the block and its size
// (a later fill with a larger shift is refused there), and fills it from vid_pal.
static int AllocTab(int shift, std::uint64_t entries, std::uint8_t **tab, std::uint8_t **block,
                    std::uint64_t *cap, int (*fill)(int, const std::uint8_t *)) {
    const std::uint64_t size = entries << shift;
    *tab = static_cast<std::uint8_t *>(Mem_SAlloc(size));
    if (!*tab) return 0;
    *block = *tab;
    *cap = size;
    return fill(shift, vid_pal);
}

int Vid_InitFadeTab(int shift) {
    if (shift < FADE_MINSHIFT || shift > FADE_MAXSHIFT || !vid_pal) return 0;
    return AllocTab(shift, 256, &FADE8Tab, &fade_block, &fade_cap, InitFADE8Tab);
}

int Vid_InitTranspTab(int shift) {
    if (shift < TRANSP_MINSHIFT || shift > TRANSP_MAXSHIFT || !vid_pal) return 0;
    return AllocTab(shift, 65536, &TRANSP8Tab, &transp_block, &transp_cap, InitTRANSP8Tab);
}

void ColTab_ResetState() {
    FADE8Tab = TRANSP8Tab = nullptr;
    FADE8TabShift = FADE8TabSize = TRANSP8TabShift = TRANSP8TabSize = 0;
    fade_block = transp_block = nullptr;
    fade_cap = transp_cap = 0;
}

}  // namespace grapher
