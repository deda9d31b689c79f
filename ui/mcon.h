// mcon.h -- text-mode output and BIOS keyboard input for a host that runs in the 80 x 25
// colour text mode: strings straight into the text screen, the hardware cursor, keys.
//
// The key routines read the BIOS keyboard buffer, which is filled only while the program's
// own keyboard handler is not installed (before InitKeySys, after CloseKeySys).
#pragma once

#include "sys/pcfacts.h"

namespace grapher {

enum { MCON_COLS = 80, MCON_ROWS = 25 };
enum : unsigned { MCON_SCREEN = TEXT_SCREEN };

// Column and row last given to MGotoXY.
extern unsigned char MCON_CUR_X, MCON_CUR_Y;
// Attribute written with every character (0x07: light grey on black).
extern unsigned char MCON_TEXT_ATTR;

// The cursor at (0, 0) and grey on black, as at program start.
void MCon_ResetState();

// Waits for a keystroke (INT 16h, 10h): scan code in bits 8-15, character in bits 0-7.
// 0 when the machine can deliver no key any more.
int MReadKey();
// The next keystroke without removing it (INT 16h, 11h), in the same form; 0 when no key
// waits.
int MGetKey();
// Stores the low bytes of x and y and moves the cursor of page 0 there (INT 10h, 02h).
void MGotoXY(int x, int y);
// Writes text from column x, row y with MCON_TEXT_ATTR: CR back to column x, LF one row
// down, past column 79 on to column 0 of the next row.  Characters that fall outside the
// 80 x 25 cells are dropped.  The cursor ends in the cell after the last one written
// (line ends after it do not move it), or at (x, y) when the text writes no cell.
void MPrint(int x, int y, const char *text);
// Every cell a space in MCON_TEXT_ATTR, the cursor at the top left.
void MCls();

}  // namespace grapher
