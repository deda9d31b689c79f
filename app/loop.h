// loop.h -- the frame loop: two hooks around the menu and the console, the frame timer.
#pragma once

#include "sys/timer.h"

namespace grapher {

typedef void (*LoopProc)();

extern LoopProc loop_firstextraproc;
extern LoopProc loop_lastextraproc;
extern TimeState loop_time;
extern double localtime;   // duration of the last frame, seconds
extern double globaltime;  // seconds since InitLoopSys

void InitLoopSys(LoopProc first, LoopProc last);
// No hooks, no timer reading, localtime 1.0 and globaltime 0.0, as at program start.
void Loop_ResetState();
// One pass of the loop; Loop_Entry repeats it forever.  Exposed so tests can step frames.
void Loop_Frame();
[[noreturn]] void Loop_Entry();

}  // namespace grapher
