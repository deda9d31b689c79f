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

extern int con_lastline;
extern int con_lines;
extern char con_str[CON_LINELEN];
extern int con_strlen;
extern int con_cursorpos;
extern int con_edshf;
extern char con_editbuf[CON_NHIST][CON_LINELEN];
extern int con_edwsk;
extern int con_edline;
extern int con_ison;
extern int con_closing;
extern float con_apos;
extern int con_maxapos;
extern double con_openclosetm;
extern double con_cursortime;
extern double con_cursortimer;
extern int con_cursoron;
extern Font *con_font;
extern int con_fontc;
extern Surface *con_bsurf;  // dynamic-heap record owned by this variable
extern int con_key;
extern int con_printexprv;
extern FVLibEntry con_lib[2];

// Every console global back at its program-start value (closed, empty, no font, no
// background; con_lib is never written).  The background is the dynamic heap's to forget.
void Con_ResetState();

// Loads the background (when both archive and name are given), resets every counter and
// registers con_lib; returns Expr_IncludeLib's result.
int InitConsole(Font *font, int colour, CFArchive *archive, const char *picture,
                double openclosetm, double cursortime);
// -1 refused, 0 line full, 1 edited, 2 line entered, 3 Enter on an empty line.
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
