// asmsplit_fuzz.cpp -- the source splitter on an arbitrary flist.txt and the sources it may
// name (f1 .. f7, from the input's further parts).  Both outputs end with "end" on success.
#include <cstdint>

#define main asmsplit_main
#include "tools/asmsplit/asmsplit.cpp"
#undef main

#include "fuzz/tool_harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::ToolInit();
    return 0;
}

static std::string Tail(const char *name) {
    FILE *f = std::fopen(name, "rb");
    if (!f) return std::string();
    std::fseek(f, -5, SEEK_END);
    char b[6] = {0};
    const std::size_t n = std::fread(b, 1, 5, f);
    std::fclose(f);
    return std::string(b, n);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InScratch in_scratch;
    if (size > 65536) return -1;
    std::vector<std::string> parts = fuzz::Split(data, size);
    if (fuzz::UnsafeName(parts[0])) return -1;  // names stay inside the scratch directory
    fuzz::ClearScratch();
    if (!fuzz::WriteFile("flist.txt", parts[0])) std::abort();
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!fuzz::WriteFile(("f" + std::to_string(i)).c_str(), parts[i])) std::abort();
    const int status = fuzz::RunTool("", [] {
        static char arg0[] = "asmsplit";
        static char *argv[] = {arg0, nullptr};
        return asmsplit_main(1, argv);
    });
    if (status == 0 && (Tail("asm_code.asm") != "end\r\n" || Tail("asm_data.asm") != "end\r\n")) std::abort();
    return 0;
}
