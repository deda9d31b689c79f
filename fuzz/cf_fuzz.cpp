// cf_fuzz.cpp -- the archive reader on arbitrary archive bytes: the directory, then every
// entry read whole, by name, by cursor and by seek, then the close.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (!fuzz::FreshMachine()) std::abort();
    if (!fuzz::WriteFile("t.cf", data, size)) std::abort();
    CFArchive a{};
    const std::int32_t dmem0 = mem_dmem;
    const int r = CF_Load(&a, "t.cf");
    if (r != 1) {
        // A refused archive gives back everything it took.
        if (mem_dmem != dmem0) std::abort();
        return 0;
    }
    std::vector<std::uint8_t> buf(size + 16);
    for (int i = 0; i < a.count && i < 64; ++i) {
        const char *name = a.dir[i].name;
        if (!name) std::abort();
        const int n = CF_Read(&a, buf.data(), 0, static_cast<int>(size + 16), name);
        if (n > static_cast<int>(size)) std::abort();
        CF_Read(&a, buf.data(), 3, 7, name);
        CF_Read(&a, buf.data(), -1, 7, name);
        if (CF_Curr(&a, name) == 1) {
            const std::int64_t sz = CF_CSize(&a);
            if (sz > static_cast<std::int64_t>(size)) std::abort();  // an extent past the end of the file
            int got = CF_CRead(&a, buf.data(), 1, 5);
            if (got > 5) std::abort();
            CF_CSeek(&a, static_cast<int>(sz));
            CF_CSeek(&a, static_cast<int>(sz) + 1);
            CF_CSeek(&a, -1);
            CF_CSeek(&a, 0);
            got = CF_CRead(&a, buf.data(), 0, static_cast<int>(size + 16));
            if (got > static_cast<int>(size)) std::abort();
            CF_CRead(&a, buf.data(), -5, 3);
        }
    }
    CF_Read(&a, buf.data(), 0, 4, "no such entry");
    CF_Curr(&a, "");
    if (CF_Close(&a) != 1) std::abort();
    if (CF_Close(&a) != 0) std::abort();  // a second close is refused, never a double fclose
    return 0;
}
