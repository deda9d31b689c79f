// sheetpack_pack_fuzz.cpp -- the sheet packer on arbitrary bitmaps: the input's parts become
// p1.bmp .. p8.bmp in an otherwise empty directory.  A sheet it writes is a 24-bit bitmap of
// exactly the size its header gives, described by a count line and one line a picture.
#include <cstdint>

#define main sheetpack_main
#include "tools/sheetpack/sheetpack.cpp"
#undef main

#include "fuzz/tool_harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::ToolInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InScratch in_scratch;
    if (size > 200000) return -1;
    std::vector<std::string> parts = fuzz::Split(data, size);
    fuzz::ClearScratch();
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!fuzz::WriteFile(("p" + std::to_string(i + 1) + ".bmp").c_str(), parts[i])) std::abort();
    fdesc.clear();
    buf.clear();
    static char arg0[] = "sheetpack";
    static char *argv[] = {arg0, nullptr};
    const int status = fuzz::RunTool("", [] { return sheetpack_main(1, argv); });
    if (status != 0 && status != 1) return 0;
    std::error_code ec;
    const auto sz = fs::file_size("pbm.bmp", ec);
    if (ec || sz < 54) std::abort();
    FILE *f = std::fopen("pbm.bmp", "rb");
    unsigned char h[54];
    if (!f || std::fread(h, 1, 54, f) != 54) std::abort();
    std::fclose(f);
    if (h[0] != 'B' || h[1] != 'M' || common::Le16(h + 28) != 24 || common::Le32(h + 2) != sz) std::abort();
    if (static_cast<std::uint64_t>(common::Le32(h + 18)) * 3 * common::Le32(h + 22) + 54 != sz) std::abort();
    return 0;
}
