// startup.h -- the program's start-up as the benchmarks run it in-process: the machine, the
// heaps, the built c.cf, the tables, the palette, the console open with a line typed in.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/loop.h"
#include "app/main.h"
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

inline grapher::word ExitCmd(const grapher::word *a) { std::exit(grapher::W_ToInt(a[0])); }
inline grapher::FVEntry exit_entry = {ExitCmd, 1, 0, 0.0f, 0};

// grapher's main up to its frame loop, by start-up's own steps, with `line` in the console's
// edit line and the wait for the vertical retrace switched off (the frames are then the
// program's work alone).  Mode 0 is set; a.cfg is not run.  false when the archive is
// missing or broken.
inline bool StartProgram(const char *line) {
    using namespace grapher;
    vpc::Reset();
    _xstub32init();
    if (Main_InitMemory() != 1) return false;
    const std::string archive = std::string(GRAPHER_RUN_DIR) + "/c.cf";
    if (CF_Load(&cf, archive.c_str()) != 1) return false;
    Main_InitModules();
    Main_RegisterBuiltins(&exit_entry);
    if (!Vid_LoadPalFromBMP(&cf, "conbmp.bmp")) return false;
    Main_PreparePalette();
    Main_PickColours();
    Main_OpenConsole(&cf, "conbmp.bmp");
    if (Main_OpenVideo() < 1) return false;
    CF_Close(&cf);
    Main_GoLive();
    vid_wait = 0;
    std::strncpy(con_str, line, CON_MAXLINE);
    con_str[CON_MAXLINE] = 0;
    con_strlen = static_cast<int>(std::strlen(con_str));
    con_cursorpos = con_strlen;
    return con_bsurf != nullptr;
}

}  // namespace benchsupport
