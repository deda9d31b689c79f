// loop.cpp -- the frame loop: clear, first hook, menu and console, keys, last hook, present,
// and the frame timer that drives every animation.
#include "app/loop.h"

#include <cstring>

#include "gfx/vid.h"
#include "ui/console.h"
#include "ui/menu.h"

namespace grapher {

// Each frame draws into vid_buf, takes keys, presents, then advances the clocks; InitLoopSys comes
// first, installing the hooks and starting the timer.
LoopProc loop_firstextraproc = nullptr;
LoopProc loop_lastextraproc = nullptr;
TimeState loop_time;
double localtime = 1.0;
double globaltime = 0.0;

void InitLoopSys(LoopProc first, LoopProc last) {
    loop_firstextraproc = first;
    loop_lastextraproc = last;
    Time_InitStruct(&loop_time, TIME_SEC);
    localtime = 1.0;
    globaltime = 0.0;
}

void Loop_Frame() {
    // One byte per pixel, so 320x200 clears 64000 bytes to palette entry 0.
    if (vid_buf.data && vid_buf.w > 0 && vid_buf.h > 0)
        std::memset(vid_buf.data, 0,
                    static_cast<std::size_t>(vid_buf.w) * static_cast<std::size_t>(vid_buf.h));
    if (loop_firstextraproc) loop_firstextraproc();
    Menu_Draw();
    Con_Draw();
    // With both on, the console alone gets the keys; both are already drawn by now.
    if (con_ison)
        Con_GetKeyEvents();
    else if (menu_ison)
        Menu_GetKeyEvents();
    if (loop_lastextraproc) loop_lastextraproc();
    Vid_Swap();
    // Read after the swap, so a frame draws with the previous frame's duration, 1.0 in the first.
    localtime = Time_Get(&loop_time);
    globaltime += localtime;
}

void Loop_Entry() {
    for (;;) Loop_Frame();
}

void Loop_ResetState() {
    loop_firstextraproc = nullptr;
    loop_lastextraproc = nullptr;
    // Zeroed, not restarted: InitLoopSys sets the unit again.
    std::memset(&loop_time, 0, sizeof loop_time);
    localtime = 1.0;
    globaltime = 0.0;
}

}  // namespace grapher
