// mcon.cpp -- the text-mode routines: the colour text screen at 0xB8000 through the flat
// selector, the cursor through the video BIOS, keys through the keyboard BIOS.
#include "ui/mcon.h"

#include <cstdint>
#include <cstring>

#include "sys/pcfacts.h"
#include "sys/platform.h"

namespace grapher {

unsigned char MCON_CUR_X = 0, MCON_CUR_Y = 0;
unsigned char MCON_TEXT_ATTR = 0x07;

namespace {

void PutCell(std::int64_t x, std::int64_t y, unsigned char ch) {
    // No scrolling, and nothing past the visible cells: the memory after the screen is
    // another page, not ours to write.
    if (x < 0 || x >= MCON_COLS || y < 0 || y >= MCON_ROWS) return;
    const std::uint32_t addr =
        MCON_SCREEN + 160u * static_cast<std::uint32_t>(y) + 2u * static_cast<std::uint32_t>(x);
    Plat_Write16(addr, static_cast<std::uint16_t>(ch | (MCON_TEXT_ATTR << 8)));
}

}  // namespace

int MReadKey() {
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = KBIOS_READ_EXT << 8;
    if (!Plat_RealInt(INT_KEYBIOS, &r)) return 0;
    return static_cast<int>(r.eax & 0xFFFF);
}

int MGetKey() {
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = KBIOS_PEEK_EXT << 8;
    // The BIOS says "nothing waiting" only with the zero flag; AX is then meaningless.
    if (!Plat_RealInt(INT_KEYBIOS, &r) || (r.flags & kFlagZero)) return 0;
    return static_cast<int>(r.eax & 0xFFFF);
}

void MGotoXY(int x, int y) {
    MCON_CUR_X = static_cast<unsigned char>(x);
    MCON_CUR_Y = static_cast<unsigned char>(y);
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = VBIOS_SET_CURSOR << 8;
    r.ebx = 0;  // page 0
    r.edx = static_cast<std::uint32_t>(MCON_CUR_Y) << 8 | MCON_CUR_X;
    Plat_RealInt(INT_VIDEO, &r);
}

void MPrint(int x, int y, const char *text) {
    if (!text) return;
    // 64-bit positions: a start at the edge of the int range still counts on past it.
    std::int64_t cx = x, cy = y;
    // The cursor goes after the last cell written, not where a line end left the position:
    // "ab\r\n" leaves it behind the b.  A text that writes nothing leaves it at (x, y).
    std::int64_t endx = x, endy = y;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '\r') {
            cx = x;
        } else if (*p == '\n') {
            ++cy;
        } else {
            PutCell(cx, cy, *p);
            if (++cx >= MCON_COLS) {
                cx = 0;
                ++cy;
            }
            endx = cx;
            endy = cy;
        }
        // Keep the counters far from overflow on absurd texts; such positions are off screen.
        if (cy > 0x10000) cy = 0x10000;
        if (endy > 0x10000) endy = 0x10000;
    }
    MGotoXY(static_cast<int>(endx), static_cast<int>(endy));
}

void MCls() {
    for (int y = 0; y < MCON_ROWS; ++y)
        for (int x = 0; x < MCON_COLS; ++x) PutCell(x, y, ' ');
    MGotoXY(0, 0);
}

void MCon_ResetState() {
    MCON_CUR_X = MCON_CUR_Y = 0;
    MCON_TEXT_ATTR = 0x07;
}

}  // namespace grapher
