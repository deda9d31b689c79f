// conprint.h -- the console's scroll-back and the two printers every module reports through.
#pragma once

namespace grapher {

enum { CON_NBUF = 64, CON_LINELEN = 64, CON_FMTBUF = 1024 };

// Line n (counted from start-up) is slot n % 64; each at most 63 characters.
extern char con_buf[CON_NBUF][CON_LINELEN];
// Lines printed since start-up, so the next goes to slot con_wsk % 64 (kept from overflowing).
extern int con_wsk;

// The scroll-back empty and no line printed, as at program start.
void ConPrint_ResetState();

// Appends one line; a text over 63 characters keeps its first 60 and gets "...".  The cut
// is made before copying.  Returns 1.  A null text prints an empty line.
int Con_Print(const char *text);
// Formats with a bound of 1023 characters, then as Con_Print.  Never pass outside text as
// the format: use Con_Print or "%s".
int Con_Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace grapher
