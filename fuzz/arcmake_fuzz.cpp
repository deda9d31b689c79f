// arcmake_fuzz.cpp -- the archive packer on an arbitrary FILELIST.TXT and the files it may
// name (f1 .. f7, from the input's further parts).  Whatever archive it writes must open in
// the program's reader with every listed file's bytes in its entry.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/tool_harness.h"

// The packer ends every failure with std::exit.  glibc declares exit as never throwing, so an
// exception from a wrapped exit would skip the packer's destructors; its calls go to this
// stand-in instead, which may throw.
namespace std {
[[noreturn]] void arcmake_exit(int status) { throw fuzz::ToolExit{status}; }
}  // namespace std

#define main arcmake_main
#define exit arcmake_exit
#include "tools/arcmake/arcmake.cpp"
#undef exit
#undef main

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::ToolInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 65536) return -1;
    std::vector<std::string> parts = fuzz::Split(data, size);
    if (fuzz::UnsafeName(parts[0])) return -1;  // names stay inside the scratch directory
    fuzz::ClearScratch();
    if (!fuzz::WriteFile("FILELIST.TXT", parts[0])) std::abort();
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!fuzz::WriteFile(("f" + std::to_string(i)).c_str(), parts[i])) std::abort();

    CFHEAD.clear();
    g_target.clear();
    g_out = common::OutFile();
    static char name[] = "arcmake";
    static char *argv[] = {name, nullptr};
    const int status = fuzz::RunTool("out.cf\n", [] { return arcmake_main(1, argv); });
    if (g_out.f || g_out.slot >= 0) std::abort();  // every path closes and removes its temporary file
    std::error_code ec;
    if (status != 0) {
        if (fuzz::fs::exists("out.cf", ec)) std::abort();  // a failed run leaves no archive
        return 0;
    }
    if (!fuzz::FreshMachine()) std::abort();
    CFArchive a{};
    if (CF_Load(&a, "out.cf") != 1) std::abort();
    if (a.count != static_cast<std::int32_t>(CFHEAD.size())) std::abort();
    for (std::int32_t i = 0; i < a.count; ++i) {
        FILE *f = std::fopen(a.dir[i].name, "rb");
        if (!f) std::abort();
        std::string want;
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) want.append(chunk, n);
        std::fclose(f);
        std::string got(want.size() + 1, '\0');
        const int r = CF_Read(&a, got.data(), 0, static_cast<int>(got.size()), a.dir[i].name);
        // Entries of the same name: the reader finds the first, whose bytes may differ.
        if (r < 0) std::abort();
        bool first = true;
        for (std::int32_t k = 0; k < i; ++k)
            if (std::strcmp(a.dir[k].name, a.dir[i].name) == 0) first = false;
        if (first && (static_cast<std::size_t>(r) != want.size() || got.compare(0, want.size(), want) != 0))
            std::abort();
    }
    CF_Close(&a);
    return 0;
}
