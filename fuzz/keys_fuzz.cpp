// keys_fuzz.cpp -- the keyboard handler and the console on arbitrary scan code streams:
// each byte goes through the keyboard controller and IRQ 1, then the frame's key sweep
// (console or menu keys) and the console's drawing run; every 32 bytes a whole frame of the
// loop runs, plot and all.  The exit command and Esc end the input, not the fuzzer.
#include <cstdint>

#include "fuzz/program_boot.h"
#include "ui/menu.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 4096) return -1;
    if (!fuzz::BootProgram()) std::abort();
    fuzz::in_tool = true;
    try {
        for (std::size_t i = 0; i < size; ++i) {
            vpc::QueueScan(data[i]);
            vpc::DeliverInterrupts();
            for (int k = 0; k < KEY_NCODES; ++k)
                if (key_keytab[k] > 1) std::abort();  // flags are 0 or 1
            if (con_ison) Con_GetKeyEvents();
            else Menu_GetKeyEvents();
            if (con_strlen < 0 || con_strlen > CON_MAXLINE || con_cursorpos < 0 || con_cursorpos > con_strlen)
                std::abort();
            if (std::memchr(con_str, 0, sizeof con_str) == nullptr) std::abort();
            Con_Draw();
            if (i % 32 == 31) Loop_Frame();
        }
        Loop_Frame();
    } catch (const fuzz::ToolExit &) {
    }
    fuzz::in_tool = false;
    fuzz::ClearScratch();
    return 0;
}
