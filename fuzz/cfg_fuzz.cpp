// cfg_fuzz.cpp -- configuration scripts: arbitrary script bytes written to a file and run,
// with every built-in command and variable registered as at start-up.
#include <cstdint>

#include "expr/cfg.h"
#include "fuzz/program_boot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    std::freopen("/dev/null", "w", stdout);
    if (!fuzz::BootProgram()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InScratch in_scratch;
    if (size > 16384) return -1;
    if (!fuzz::WriteFile("a.cfg", data, size)) std::abort();
    int r = 0;
    fuzz::in_tool = true;
    try {
        r = grapher::Cfg_Exec("a.cfg");
    } catch (const fuzz::ToolExit &) {
        if (!fuzz::BootProgram()) std::abort();
    }
    fuzz::in_tool = false;
    // A result is a line number of the script, so it can never pass its byte count.
    if (r < 0 || static_cast<std::size_t>(r) > size + 1) std::abort();
    fuzz::ClearScratch();
    return 0;
}
