// loop.h -- the frame loop: two hooks around the menu and the console, the frame timer.
#pragma once

#include "sys/timer.h"

namespace grapher {

typedef void (*LoopProc)();

// Called first in every frame, after the clear (the plot); skipped while null.
extern LoopProc loop_firstextraproc;
// Called last in every frame, just before Vid_Swap (the credit line); skipped while null.
extern LoopProc loop_lastextraproc;
// Times one frame against the next, in seconds.
extern TimeState loop_time;
// localtime: the last frame's duration in seconds; the program's own, not the C library's.
extern double localtime;
extern double globaltime;  // seconds since InitLoopSys

void InitLoopSys(LoopProc first, LoopProc last);
// No hooks, no timer reading, localtime 1.0 and globaltime 0.0, as at program start.
void Loop_ResetState();
// One pass of the loop; Loop_Entry repeats it forever.  Exposed so tests can step frames.
void Loop_Frame();
[[noreturn]] void Loop_Entry();

}  // namespace grapher
