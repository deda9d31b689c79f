// console.h -- the drop-down console: scroll-back view, edit line with history, the panel's
// movement and drawing, and its key sweep.  Printing itself lives in ui/conprint.h.
#pragma once

#include "expr/expr.h"
#include "gfx/font.h"
#include "gfx/surf.h"
#include "sys/cf.h"
#include "ui/conprint.h"

namespace grapher {

enum {
    CON_MAXLINE = CON_LINELEN - 1,  // longest edit line
    CON_NHIST = 15,                 // commands kept in the history
    CON_MAXROWS = 64                // most scroll-back rows Con_SetnLines accepts
};

// Scroll-back offset: how many of the newest lines are scrolled out of view below.
extern int con_lastline;
// Scroll-back rows shown above the edit line.
extern int con_lines;
// The edit line: what is typed, what the plot draws, what Enter runs.
extern char con_str[CON_LINELEN];
// Length of con_str.
extern int con_strlen;
// Cursor position in the edit line, 0..con_strlen.
extern int con_cursorpos;
// Horizontal scroll of the edit line: index of its first character shown.
extern int con_edshf;
// Command history ring: stored command k is in slot k % CON_NHIST.
extern char con_editbuf[CON_NHIST][CON_LINELEN];
// Commands stored in the history (moved down by whole rings before it could overflow).
extern int con_edwsk;
// History browsing position, in the numbering of the stored commands.
extern int con_edline;
// 1 while the console is open or opening: it has the keyboard.
extern int con_ison;
// 1 while the console is closing or closed.
extern int con_closing;
// How far the panel is pulled up, in pixels: 0 open, con_maxapos hidden.
extern float con_apos;
// Height of the panel in pixels: 8 per row, plus 20.
extern int con_maxapos;
// Seconds for a full open or close movement.
extern double con_openclosetm;
// Seconds between two changes of the cursor's visibility.
extern double con_cursortime;
// Seconds since the cursor last changed.
extern double con_cursortimer;
// 1 while the cursor is shown.
extern int con_cursoron;
// Font of all console text; null: the 8x8 BIOS font.
extern Font *con_font;
// Colour (palette index) of all console text.
extern int con_fontc;
extern Surface *con_bsurf;  // dynamic-heap record owned by this variable
// The highest key code the last key sweep found pressed; 0 when none.
extern int con_key;
// Non-zero: the value of every entered line is printed (off while start-up runs).
extern int con_printexprv;
// The console's own two commands, con_setnlines and con_setcontime, registered by InitConsole;
// con_lib_nrows rows, as the table counts them.
extern FVLibEntry con_lib[];
extern const int con_lib_nrows;

// Every console global back at its program-start value (closed, empty, no font, no
// background; con_lib is never written).  The background is the dynamic heap's to forget.
void Con_ResetState();

// Loads the background (when both archive and name are given), resets every counter and
// registers con_lib; returns Expr_IncludeLib's result.
int InitConsole(Font *font, int colour, CFArchive *archive, const char *picture, double openclosetm,
                double cursortime);
// What Con_WriteChar did with a character.
enum {
    CON_CHAR_REFUSED = -1,  // not a character of the line, or nothing to erase
    CON_CHAR_FULL = 0,      // the line is full
    CON_CHAR_EDITED = 1,    // inserted or erased
    CON_CHAR_ENTERED = 2,   // Enter: the line was entered
    CON_CHAR_EMPTY = 3      // Enter on an empty line: nothing happened
};
int Con_WriteChar(int ch);
int Con_MoveCursor(int delta);
void Con_EnterCmd();
void Con_PrevCommand();
void Con_NextCommand();
int Con_GoUp();
int Con_GoDown();
void Con_OpenClose();
// n is clamped to 0..64 rows.
void Con_SetnLines(int n);
void Con_SetConTime(double openclosetm, double cursortime);
void Con_Draw();
void Con_GetKeyEvents();

// The edit line as it stands (NUL-terminated, at most CON_MAXLINE characters), read-only.
// This is the one place where a front end looks into the program: the web page reads it
// to make its share link.  Nothing else outside the program reads the program's state.
const char *Con_EditLine();

// The two con_lib rows as the call gate sees them.
word Con_SetnLines_f(const word *a);
word Con_SetConTime_f(const word *a);

}  // namespace grapher
