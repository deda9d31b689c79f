// font_fuzz.cpp -- the font reader on arbitrary font bytes, then the printer with that font
// in plain and pattern colours at positions around and past a small surface's edges.
// Input: byte 0 cell width, byte 1 cell height, byte 2 spacing, bytes 3-4 a position, then
// the font file; the text printed is every code 0-255 and a short line of the input.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "gfx/font.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size < 5 || size > 70000) return -1;
    if (!fuzz::FreshMachine(0x100000, 0x40000)) std::abort();
    const int w = data[0] % 40, h = data[1] % 40, sp = data[2] % 8;
    const int px = static_cast<std::int8_t>(data[3]), py = static_cast<std::int8_t>(data[4]);
    const std::string file(reinterpret_cast<const char *>(data + 5), size - 5);
    if (!fuzz::WriteFile("t.cf", fuzz::MakeArchive({{"fnt.bin", file}}))) std::abort();
    if (CF_Load(&cf, "t.cf") != 1) std::abort();

    Font *f = Surf_LoadFnt(w, h, sp, &cf, "fnt.bin");
    if (f && (f->w != w || f->h != h || !f->i2ctab || (!f->ftab && f->nchars))) std::abort();
    if (!f && w >= 1 && h >= 1) std::abort();  // a well-formed call on an entry that exists loads

    Surface *dst = nullptr, *pat = nullptr;
    if (Surf_Create(&dst, 61, 23) != 1 || Surf_Create(&pat, 5, 3) != 1) std::abort();
    std::memset(pat->data, 7, 15);
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string line(file.substr(0, 40));
    for (char &c : line)
        if (!c) c = ' ';
    Surf_Print(px, py, 9, f, dst, all.c_str());
    Surf_Print(-px, 20 - py, Surf_Pattern(pat), f, dst, line.c_str());
    Surf_Print(-1000000, 1000000, 3, f, dst, line.c_str());
    Surf_Printf(px * 3, py * 3, 200, f, dst, "%s|%d", line.c_str(), Surf_GetFntW(f) + Surf_GetFntH(f));
    CF_Close(&cf);
    return 0;
}
