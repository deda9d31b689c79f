// program_boot.h -- the program brought up the way start-up does it, minus the archive:
// name tables, registry, timer, keyboard, loop hooks, built-in names, a grey palette, the
// console and mode 0, so commands and the plot have everything they reach for.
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
    if (!FreshMachine(0x200000, 0x100000)) return false;
    con_bsurf = nullptr;
    if (InitExpr() != 1 || InitVR() != 1) return false;
    InitTime();
    InitKeySys();
    InitLoopSys(fdrw, drw);
    Main_RegisterBuiltins(&exit_entry);
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    if (!vid_pal) return false;
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>((i / 3) / 4);
    c1 = static_cast<std::uint8_t>(Vid_FindRGB(0, 0, 0));
    c2 = static_cast<std::uint8_t>(Vid_FindRGB(128, 128, 128));
    c3 = static_cast<std::uint8_t>(Vid_FindRGB(32, 32, 32));
    InitConsole(nullptr, Vid_FindRGB(255, 255, 255), nullptr, nullptr, 0.5, 0.1);
    Con_SetnLines(1);
    InitVid();
    if (Vid_SetMode(0) < 1) return false;
    con_printexprv = 1;
    return true;
}

}  // namespace fuzz
