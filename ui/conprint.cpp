// conprint.cpp -- the console's scroll-back ring and its two printers.
#include "ui/conprint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace grapher {

char con_buf[CON_NBUF][CON_LINELEN];
int con_wsk = 0;

int Con_Print(const char *text) {
    if (!text) text = "";
    char *slot = con_buf[static_cast<unsigned>(con_wsk) % CON_NBUF];
    // Measure only as far as the cut needs, so an unterminated or huge text costs nothing.
    std::size_t n = strnlen(text, CON_LINELEN);
    if (n > CON_LINELEN - 1) {
        std::memcpy(slot, text, 60);
        std::memcpy(slot + 60, "...", 4);
    } else {
        std::memcpy(slot, text, n);
        slot[n] = 0;
    }
    // A line left printing every frame (prt in the edit line prints 33 lines per column)
    // reaches INT_MAX in under an hour: step the count back by a whole number of rings, which
    // keeps every slot and the ring full.
    if (con_wsk >= 0x40000000) con_wsk -= 0x20000000;
    ++con_wsk;
    return 1;
}

int Con_Printf(const char *fmt, ...) {
    char buf[CON_FMTBUF];
    buf[0] = 0;
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
    }
    return Con_Print(buf);
}

void ConPrint_ResetState() {
    std::memset(con_buf, 0, sizeof con_buf);
    con_wsk = 0;
}

}  // namespace grapher
