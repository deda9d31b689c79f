// plot.h -- the plot view: axes, ticks and the graph of the console's edit line, redrawn
// every frame, and the small plot commands registered at start-up.
#pragma once

#include <cstdint>

#include "expr/expr.h"
#include "sys/num.h"

namespace grapher {

enum { PLOT_TXTSIZE = 128, PLOT_MAXJUMP = 10000 };

extern float hwidth;   // visible x range in units
extern float hheight;  // visible y range in units (set by shw)
// x: the abscissa, the value entry the user writes as "x"; fdrw sets it for every column.
extern FVEntry x;
extern std::int32_t comp;  // non-zero: the plot is hidden
extern std::int32_t isy2;  // non-zero: y^2 = f(x)
// c1-c3: the plot colours nearest to black (ticks, labels), mid grey (axes), dark grey (graph).
extern std::uint8_t c1, c2, c3;
extern char txt[PLOT_TXTSIZE];  // excerpt of a2.cfg shown by "txt"

// The command entries main registers: "w", "shw", "txt", "del", "prt", "y2".
extern FVEntry wf, shwf, txtf, delf, prntf, sy2f;

// The plot's globals back at their program-start values: 20 x 12.5 units, x at 0, shown,
// y = f(x), colours 0, no excerpt (the command entries are never written).
void Plot_ResetState();

// The plot: the first frame hook.
void fdrw();
// The credit line: the last frame hook.
void drw();
// A vertical run in column x from row y1 to row y2 (either order), clipped to vid_buf;
// nothing when the rows are more than 10000 apart or x is outside the buffer.
void hline(int x, std::int32_t y1, std::int32_t y2, int colour);

// w: the "w" command as the user types it: hides or shows the plot and enters the line "x".
void w();
void shw(int n);
int txtp();
int sy2(int n);
int prntv();

// The credit text drawn by drw.
extern const char plot_credit[];

}  // namespace grapher
