// program_boot.h -- the program brought up by start-up's own steps, minus the archive (a
// grey ramp stands in for its palette), so commands and the plot have everything they reach for.
#pragma once

#include "app/loop.h"
#include "app/main.h"
#include "app/plot.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "fuzz/fuzz_common.h"
#include "gfx/vid.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"

namespace fuzz {

inline grapher::word ExitCmd(const grapher::word *a) { std::exit(grapher::W_ToInt(a[0])); }
inline grapher::FVEntry exit_entry = {ExitCmd, 1, 0, 0.0f, 0};

inline bool BootProgram() {
    using namespace grapher;
    CloseKeySys();
    if (!FreshMachine(MAIN_SHEAPSIZE, MAIN_DHEAPSIZE)) return false;
    if (!Main_InitModules()) return false;
    Main_RegisterBuiltins(&exit_entry);
    // Where main loads the archive's palette, a grey ramp; start-up's own steps take it
    // from there.
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    if (!vid_pal) return false;
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>((i / 3) / 4);
    Main_PreparePalette();
    Main_PickColours();
    Main_OpenConsole(nullptr, nullptr);
    if (Main_OpenVideo() < 1) return false;
    Main_GoLive();
    return true;
}

}  // namespace fuzz
