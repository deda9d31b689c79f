// fresh_globals.h -- the graphics, archive and console globals back at their start-up
// values, for harnesses that bring the program up more than once in one process (a new
// machine does not reset the program's own state).  No test framework needed.
#pragma once

#include <cstdio>
#include <cstring>

#include "gfx/coltab.h"
#include "gfx/surf.h"
#include "gfx/vid.h"
#include "sys/cf.h"
#include "ui/conprint.h"

namespace testsupport {

inline void ResetGraphics() {
    using namespace grapher;
    vid_buf = Surface{};
    vid_surf = Surface{};
    vid_pal = nullptr;
    vid_nmodes = vid_modenum = vid_bsize = vid_isvga = vid_gran = vid_prtscr = 0;
    vid_lfb = 0;
    vid_wait = 0;
    std::memset(vid_modes, 0, sizeof vid_modes);
    FADE8Tab = TRANSP8Tab = nullptr;
    FADE8TabShift = FADE8TabSize = TRANSP8TabShift = TRANSP8TabSize = 0;
    if (cf.state == CF_OPEN && cf.file) std::fclose(cf.file);
    std::memset(&cf, 0, sizeof cf);
    std::memset(con_buf, 0, sizeof con_buf);
    con_wsk = 0;
}

}  // namespace testsupport
