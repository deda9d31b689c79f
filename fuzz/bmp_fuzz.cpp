// bmp_fuzz.cpp -- the BMP readers on arbitrary entry bytes inside a well-formed archive: the
// surface loader (fresh and into an existing record), the palette loader.
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "gfx/bmp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 200000) return -1;
    if (!fuzz::FreshMachine(0x40000, 0x100000)) std::abort();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!fuzz::WriteFile("t.cf", fuzz::MakeArchive({{"a.bmp", bytes}, {"z", "tail"}}))) std::abort();
    if (CF_Load(&cf, "t.cf") != 1) std::abort();

    Surface *s = nullptr;
    const int r = Surf_LoadFromBMP(&cf, &s, "a.bmp");
    if (r == 1) {
        if (!s || s->w <= 0 || s->h <= 0 || !s->data) std::abort();
        // Every pixel of the surface is readable.
        unsigned sum = 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(s->w) * s->h; ++i) sum += s->data[i];
        if (sum == 0xFFFFFFFFu) std::abort();
        // A second load reuses the record.
        Surf_LoadFromBMP(&cf, &s, "a.bmp");
    } else if (s) {
        std::abort();  // a refused load leaves no record behind
    }
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    if (!vid_pal) std::abort();
    Vid_LoadPalFromBMP(&cf, "a.bmp");
    for (int i = 0; i < 768; ++i)
        if (vid_pal[i] > 63) std::abort();  // the palette stays on the DAC's scale
    CF_Close(&cf);
    return 0;
}
