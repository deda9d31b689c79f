// startup.h -- the program's start-up as the benchmarks run it in-process: the machine, the
// heaps, the built c.cf, the tables, the palette, the console open with a line typed in.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "app/loop.h"
#include "app/plot.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "gfx/bmp.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "sys/stub32.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"

namespace benchsupport {

// As grapher's main up to its frame loop, with `line` in the console's edit line and the
// wait for the vertical retrace switched off (the frames are then the program's work alone).
// No video mode is set yet.  false when the archive is missing or broken.
inline bool StartProgram(const char *line) {
    using namespace grapher;
    vpc::Reset();
    _xstub32init();
    if (InitMem(0x200000, 0x100000) != 1) return false;
    const std::string archive = std::string(GRAPHER_RUN_DIR) + "/c.cf";
    if (CF_Load(&cf, archive.c_str()) != 1) return false;
    InitExpr();
    InitVR();
    InitTime();
    InitKeySys();
    InitLoopSys(fdrw, drw);
    Expr_AddFV("x", &grapher::x);
    if (!Vid_LoadPalFromBMP(&cf, "conbmp.bmp")) return false;
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>(63 - vid_pal[i]);
    vid_pal[0] = vid_pal[1] = vid_pal[2] = 63;
    c1 = static_cast<std::uint8_t>(Vid_FindRGB(0, 0, 0));
    c2 = static_cast<std::uint8_t>(Vid_FindRGB(128, 128, 128));
    c3 = static_cast<std::uint8_t>(Vid_FindRGB(32, 32, 32));
    InitConsole(nullptr, Vid_FindRGB(255, 255, 255), &cf, "conbmp.bmp", 0.5, 0.1);
    Con_SetnLines(1);
    InitVid();
    CF_Close(&cf);
    con_printexprv = 1;
    vid_wait = 0;
    std::strncpy(con_str, line, CON_MAXLINE);
    con_str[CON_MAXLINE] = 0;
    con_strlen = static_cast<int>(std::strlen(con_str));
    con_cursorpos = con_strlen;
    return con_bsurf != nullptr;
}

}  // namespace benchsupport
