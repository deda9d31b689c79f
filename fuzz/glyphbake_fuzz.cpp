// glyphbake_fuzz.cpp -- the font compiler on an arbitrary font.bin.  A font it writes has
// exactly the size its header promises and loads in the program's font reader.
#include <cstdint>

// Renames the tool's entry point so it can be called as a function and does not clash with the
// fuzzer's own main.
#define main glyphbake_main
#include "tools/glyphbake/glyphbake.cpp"
#undef main

#include "fuzz/tool_harness.h"
#include "gfx/font.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::ToolInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 70000) return -1;
    // A font left by an earlier input could otherwise pass the size check below.
    fuzz::ClearScratch();
    if (!fuzz::WriteFile("font.bin", data, size)) std::abort();
    const int status = fuzz::RunTool("", [] {
        static char arg0[] = "glyphbake";
        static char *argv[] = {arg0, nullptr};
        return glyphbake_main(1, argv);
    });
    if (status != 0) return 0;
    // These indexes are not checked against size, so they rely on the zero status above. With n =
    // 3, the width is byte 4 and the height byte 5.
    const int n = data[0], w = data[1 + n], h = data[2 + n];
    char name[32];
    std::snprintf(name, sizeof name, "fnt(%dx%d).bin", w, h);
    std::error_code ec;
    const auto sz = fuzz::fs::file_size(name, ec);
    // For example, three 8x16 glyphs need 257 + 384 = 641 bytes; a missing file sets ec.
    if (ec || sz != 257u + static_cast<std::uintmax_t>(w) * h * n) std::abort();
    // A zero dimension gets only the size check, at 257 bytes.
    if (w >= 1 && h >= 1) {
        if (!fuzz::FreshMachine(0x100000, 0x40000)) std::abort();
        FILE *in = std::fopen(name, "rb");
        std::string bytes(static_cast<std::size_t>(sz), '\0');
        if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) std::abort();
        std::fclose(in);
        if (!fuzz::WriteFile("t.cf", fuzz::MakeArchive({{name, bytes}}))) std::abort();
        CFArchive a{};
        if (CF_Load(&a, "t.cf") != 1) std::abort();
        Font *f = Surf_LoadFnt(w, h, 1, &a, name);
        if (!f || f->nchars != n) std::abort();
        CF_Close(&a);
    }
    return 0;
}
