// sheetpack_unpack_fuzz.cpp -- the sheet cutter on an arbitrary bmdesc.txt (part 0) and
// pbm.bmp (part 1).  Pictures are written to the parent of the scratch directory; each one
// is an 8-bit bitmap that the program's BMP reader loads at the size it was described with.
#include <cstdint>

#define main sheetpack_main
#include "tools/sheetpack/sheetpack.cpp"
#undef main

#include "fuzz/tool_harness.h"
#include "gfx/bmp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::ToolInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 200000) return -1;
    std::vector<std::string> parts = fuzz::Split(data, size, 2);
    fuzz::ClearScratch();
    if (!fuzz::WriteFile("bmdesc.txt", parts[0])) std::abort();
    if (parts.size() > 1 && !fuzz::WriteFile("pbm.bmp", parts[1])) std::abort();
    fdesc.clear();
    buf.clear();
    static char arg0[] = "sheetpack", arg1[] = "-u";
    static char *argv[] = {arg0, arg1, nullptr};
    const int status = fuzz::RunTool("", [] { return sheetpack_main(2, argv); });
    if (status != 0) return 0;
    if (!fuzz::FreshMachine(0x40000, 0x200000)) std::abort();
    CFArchive a{};
    CF_Load(&a, "no archive");
    for (std::size_t i = 0; i < fdesc.size(); ++i) {
        const tfdesc &d = fdesc[i];
        if (std::strchr(d.fname, '/')) std::abort();
        bool last = true;  // a name described twice holds the later picture
        for (std::size_t k = i + 1; k < fdesc.size(); ++k)
            if (std::strcmp(fdesc[k].fname, d.fname) == 0) last = false;
        if (!last) continue;
        Surface *s = nullptr;
        // The reader strips "../" on the no-archive path, so read it from inside the parent.
        fs::current_path("..");
        const int r = Surf_LoadFromBMP(&a, &s, d.fname);
        fs::current_path(fuzz::Scratch());
        if (static_cast<std::int64_t>(d.w) * d.h <= 0x100000 && r == 1 && (s->w != d.w || s->h != d.h)) std::abort();
        if (s) Surf_Dispose(&s);
    }
    return 0;
}
