// console.cpp -- the drop-down console: edit line, history, scroll-back view, the panel's
// movement and drawing, and the key sweep that feeds it.
#include "ui/console.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "app/loop.h"
#include "expr/eval.h"
#include "expr/onp.h"
#include "gfx/blit.h"
#include "gfx/bmp.h"
#include "gfx/vid.h"
#include "sys/num.h"
#include "sys/pcfacts.h"
#include "ui/key.h"

namespace grapher {

// Keys flow in through Con_GetKeyEvents, which edits the line in con_str, moves through history or
// scrolls the view. Enter takes the line to Con_EnterCmd, which stores it in the con_editbuf ring
// and evaluates it; errors, and results if con_printexprv is set, go to the scroll-back ring.
// Con_Draw moves the panel by the frame time and paints whatever this shared state then holds.
// InitConsole must come first, since it supplies the font and sizes and registers the console's
// own functions with the evaluator.
int con_lastline = 0;
int con_lines = 0;
char con_str[CON_LINELEN];
int con_strlen = 0;
int con_cursorpos = 0;
// First column of con_str shown on screen; Con_FollowCursor adjusts it as the cursor moves.
int con_edshf = 0;
char con_editbuf[CON_NHIST][CON_LINELEN];
int con_edwsk = 0;
// Number of the command being browsed; equal to con_edwsk when none is, so the next Up gives the
// newest.
int con_edline = 0;
int con_ison = 0;
int con_closing = 0;
// Pixels the panel is shifted up: 0 is fully open, con_maxapos fully hidden.
float con_apos = 0.0f;
int con_maxapos = 0;
double con_openclosetm = 0.0;
double con_cursortime = 0.0;
double con_cursortimer = 0.0;
int con_cursoron = 0;
Font *con_font = nullptr;
int con_fontc = 0;
Surface *con_bsurf = nullptr;
int con_key = 0;
int con_printexprv = 0;

word Con_SetnLines_f(const word *a) {
    Con_SetnLines(W_ToInt(a[0]));
    return W_Int(0);
}

word Con_SetConTime_f(const word *a) {
    Con_SetConTime(W_ToFloat(a[0]), W_ToFloat(a[1]));
    return W_Float(0.0f);
}

// The flags must match how each function reads its arguments and builds its result: con_setcontime
// takes two floats and returns one, while con_setnlines uses integers throughout.
FVLibEntry con_lib[] = {
    {"con_setnlines", {Con_SetnLines_f, 1, 0, 0.0f, 0}},
    {"con_setcontime",
     {Con_SetConTime_f, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG1 | FV_FLOAT_ARG2, 0.0f, 0}},
};

const int con_lib_nrows = static_cast<int>(std::size(con_lib));

// Lines held in the scroll-back ring.  A counter that has wrapped past INT_MAX still means
// the ring is full.
static int Con_Held() {
    if (con_wsk < 0 || con_wsk > CON_NBUF) return CON_NBUF;
    return con_wsk;
}

static void Con_ClearLine() {
    con_str[0] = 0;
    con_strlen = 0;
    con_cursorpos = 0;
}

// Keeps the cursor's column on screen, two columns from the right edge.
static void Con_FollowCursor() {
    const int cols = vid_buf.w / 8;
    const int p = con_cursorpos;
    // With a 320-pixel screen there are 40 columns, so a cursor at 39 gives 39 - 0 + 2 = 41 > 40
    // and the text shifts by 1.
    if (p - con_edshf + 2 > cols)
        con_edshf = p - cols + 2;
    else if (p < con_edshf)
        con_edshf = p;
    if (con_edshf < 0) con_edshf = 0;
}

// History numbers only grow; well before they could overflow they are moved down by a
// multiple of the ring size, which keeps every slot and the browsing position where it was.
static void Con_RebaseHistory() {
    const int limit = 1500000000;
    const int shift = CON_NHIST * 90000000;
    if (con_edwsk < limit) return;
    con_edwsk -= shift;
    con_edline -= shift;
}

int InitConsole(Font *font, int colour, CFArchive *archive, const char *picture, double openclosetm,
                double cursortime) {
    if (archive && picture) {
        if (!Surf_LoadFromBMP(archive, &con_bsurf, picture) && con_bsurf) Surf_Dispose(&con_bsurf);
    } else {
        con_bsurf = nullptr;
    }
    con_font = font;
    con_fontc = colour;
    con_openclosetm = openclosetm;
    con_cursortime = cursortime;
    // The scroll-back is emptied here too, so lines printed before this call are lost.
    std::memset(con_buf, 0, sizeof con_buf);
    std::memset(con_editbuf, 0, sizeof con_editbuf);
    con_wsk = 0;
    con_lastline = 0;
    Con_ClearLine();
    con_edshf = 0;
    con_edwsk = 0;
    con_edline = 0;
    con_cursortimer = 0.0;
    con_cursoron = 0;
    con_key = 0;
    con_printexprv = 0;
    con_lines = 21;
    con_maxapos = 184;
    con_ison = 1;
    con_closing = 0;
    con_apos = 0.0f;
    return Expr_IncludeLib(con_lib, con_lib_nrows);
}

const char *Con_EditLine() { return con_str; }

// Accepts codes 1 to 0x7F: newline runs the line, 8 deletes before the cursor, 0x7F deletes at it,
// and printable characters are inserted there. The result tells the caller which of these
// happened, or why nothing did.
int Con_WriteChar(int ch) {
    if (ch <= 0 || ch >= 0x80) return CON_CHAR_REFUSED;
    // The length and cursor are shared globals, so they are brought back into range before they
    // are used as memmove offsets.
    if (con_strlen < 0 || con_strlen > CON_MAXLINE)
        con_strlen = static_cast<int>(strnlen(con_str, CON_MAXLINE));
    if (con_cursorpos < 0 || con_cursorpos > con_strlen) con_cursorpos = con_strlen;
    const int p = con_cursorpos, len = con_strlen;
    if (ch == 0x0A) {
        if (len == 0) return CON_CHAR_EMPTY;
        Con_EnterCmd();
        return CON_CHAR_ENTERED;
    }
    if (ch == 0x08) {
        if (p == 0) return CON_CHAR_REFUSED;
        // The count includes the terminating zero: in "abcd" with the cursor at 2, the three bytes
        // "cd\0" move down one, leaving "acd".
        std::memmove(con_str + p - 1, con_str + p, static_cast<std::size_t>(len - p + 1));
        --con_cursorpos;
        --con_strlen;
        Con_FollowCursor();
        return CON_CHAR_EDITED;
    }
    if (ch == 0x7F) {
        if (p == len) return CON_CHAR_REFUSED;
        std::memmove(con_str + p, con_str + p + 1, static_cast<std::size_t>(len - p));
        --con_strlen;
        Con_FollowCursor();
        return CON_CHAR_EDITED;
    }
    if (ch < 0x20) return CON_CHAR_REFUSED;
    if (len >= CON_MAXLINE) return CON_CHAR_FULL;
    std::memmove(con_str + p + 1, con_str + p, static_cast<std::size_t>(len - p + 1));
    con_str[p] = static_cast<char>(ch);
    ++con_cursorpos;
    ++con_strlen;
    Con_FollowCursor();
    return CON_CHAR_EDITED;
}

int Con_MoveCursor(int delta) {
    // Widened so that no delta can overflow the sum; Home and End pass large steps and rely on the
    // clamping below.
    long long p = static_cast<long long>(con_cursorpos) + delta;
    if (p < 0) p = 0;
    if (p > con_strlen) p = con_strlen;
    con_cursorpos = static_cast<int>(p);
    Con_FollowCursor();
    return con_cursorpos;
}

void Con_EnterCmd() {
    // The edit line is copied first: a command run by the evaluator may rewrite con_str
    // (the plot's "w" enters a line of its own).
    char line[CON_LINELEN];
    std::memcpy(line, con_str, CON_LINELEN);
    line[CON_MAXLINE] = 0;

    Con_RebaseHistory();
    if (con_edwsk <= 0) {
        std::memcpy(con_editbuf[0], line, CON_LINELEN);
        con_edwsk = 1;
    } else if (std::strcmp(line, con_editbuf[(con_edwsk - 1) % CON_NHIST]) != 0) {
        // Reached only when the line differs from the newest entry, so repeating a command does
        // not fill the history.
        std::memcpy(con_editbuf[con_edwsk % CON_NHIST], line, CON_LINELEN);
        ++con_edwsk;
    }

    const float v = Expr_Comp(line);
    char msg[CON_FMTBUF];
    msg[0] = 0;
    // A result of 1 means no error; otherwise msg holds the text to print.
    if (Expr_CheckErr(msg) != 1) {
        msg[sizeof msg - 1] = 0;
        Con_Print(msg);
    } else if (con_printexprv) {
        Con_Printf("%f", static_cast<double>(v));
    }

    // Read after the evaluation, because the command may itself have changed the history or the
    // edit line.
    con_edline = con_edwsk;
    Con_ClearLine();
    con_lastline = 0;
}

// Needs at least one stored command, or the remainder below would divide by zero; both callers
// return early when there is none.
static void Con_Recall() {
    const int n = con_edwsk < CON_NHIST ? con_edwsk : CON_NHIST;
    int slot = con_edline % n;
    if (slot < 0) slot += n;
    std::memcpy(con_str, con_editbuf[slot], CON_LINELEN);
    con_str[CON_MAXLINE] = 0;
    con_strlen = static_cast<int>(std::strlen(con_str));
    con_cursorpos = con_strlen;
}

// The browsing position always lies among the held commands or just past the newest, so
// no stale value (after "w" emptied the history) can name a slot that was never written.
static int Con_HistoryN() {
    if (con_edwsk <= 0) return 0;
    const int n = con_edwsk < CON_NHIST ? con_edwsk : CON_NHIST;
    if (con_edline > con_edwsk || con_edline < con_edwsk - n) con_edline = con_edwsk;
    return n;
}

void Con_PrevCommand() {
    const int n = Con_HistoryN();
    if (n == 0) return;
    // Past the oldest command, browsing wraps to the newest: with 3 held, the positions run 3, 2,
    // 1, 0 and then 2 again.
    if (con_edwsk - con_edline >= n) con_edline = con_edwsk;
    --con_edline;
    Con_Recall();
}

void Con_NextCommand() {
    const int n = Con_HistoryN();
    if (n == 0) return;
    // Wraps to the oldest: with 3 held this sets -1, and the increment makes it 0.
    if (con_edline >= con_edwsk - 1) con_edline = con_edwsk - n - 1;
    ++con_edline;
    Con_Recall();
}

int Con_GoUp() {
    // Stops once the oldest held line is on the top row: 30 held and 21 shown allow 9 steps.
    if (con_lastline + con_lines < Con_Held()) {
        ++con_lastline;
        return 1;
    }
    return 0;
}

int Con_GoDown() {
    if (con_lastline > 0) {
        --con_lastline;
        return 1;
    }
    return 0;
}

// Only the direction changes here; Con_Draw does the movement over the following frames.
void Con_OpenClose() {
    con_ison = 1 - (con_ison ? 1 : 0);
    con_closing = con_ison ? 0 : 1;
}

void Con_SetnLines(int n) {
    if (n < 0) n = 0;
    if (n > CON_MAXROWS) n = CON_MAXROWS;
    con_lines = n;
    con_maxapos = 8 * n + 20;
    // A closed or closing panel goes straight to the new hidden position; otherwise raising the
    // row count would leave its lower edge showing.
    if (con_closing || con_apos > con_maxapos) con_apos = static_cast<float>(con_maxapos);
    // The view may not start above the oldest held line.
    int top = Con_Held() - con_lines;
    if (top < 0) top = 0;
    if (con_lastline > top) con_lastline = top;
    if (con_lastline < 0) con_lastline = 0;
}

void Con_SetConTime(double openclosetm, double cursortime) {
    con_openclosetm = openclosetm;
    con_cursortime = cursortime;
}

void Con_Draw() {
    // A fully hidden panel costs nothing, and its cursor timer stands still.
    if (!con_ison && con_apos >= con_maxapos) return;
    if (!vid_buf.data || vid_buf.w <= 0 || vid_buf.h <= 0) return;
    const int held = Con_Held();
    const int end = con_wsk - con_lastline;
    // Taken before the movement below, so this frame is drawn at the position the last one
    // reached.
    const int a = TruncI32(con_apos);

    // A time that is not a positive finite number gives no movement to pace: jump there.
    double v = 0.0;
    // Written as a negated comparison so that NaN is caught as well. Otherwise the step is
    // proportional to the frame time: 184 pixels in 0.5 with a frame of 0.05 gives 18.4.
    if (!(con_openclosetm > 0.0) || !std::isfinite(con_openclosetm))
        v = HUGE_VAL;
    else
        v = con_maxapos / con_openclosetm * localtime;
    if (!(v >= 0.0)) v = 0.0;
    if (con_closing && con_apos < con_maxapos) {
        const double p = con_apos + v;
        con_apos = p >= con_maxapos ? static_cast<float>(con_maxapos) : static_cast<float>(p);
    } else if (!con_closing && con_apos > 0) {
        const double p = con_apos - v;
        con_apos = p <= 0.0 ? 0.0f : static_cast<float>(p);
    }

    con_cursortimer += localtime;
    if (con_cursortimer > con_cursortime) {
        con_cursortimer = 0.0;
        con_cursoron = !con_cursoron;
    }

    int first, row0, count;
    // Too few lines to fill the panel are set against the edit line: 5 held in 21 rows start at
    // row 16.
    if (con_lines >= held) {
        first = end - held;
        row0 = con_lines - held;
        count = held;
    } else {
        first = end - con_lines;
        row0 = 0;
        count = con_lines;
    }

    if (con_bsurf && con_bsurf->data) {
        Rect src = {0, 0, con_bsurf->w, con_bsurf->h};
        // The picture's bottom edge follows the panel's: on a 200-line screen, fully open at 184,
        // its top lies at -16.
        Rect dst = {0, con_maxapos - vid_buf.h - a, vid_buf.w, vid_buf.h};
        DrawSurface8S(&src, &dst, con_bsurf, &vid_buf);
    }

    for (int k = 0; k < count; ++k) {
        const long long n = static_cast<long long>(first) + k;
        // Only lines still held in the ring are shown.
        if (n < static_cast<long long>(con_wsk) - held || n >= con_wsk) continue;
        const char *line = con_buf[static_cast<unsigned>(n) % CON_NBUF];
        Surf_Print(2, 8 * (row0 + k) - a + 4, con_fontc, con_font, &vid_buf, line);
    }

    const int ey = 8 * con_lines - a + 4;
    // The line can become shorter than the shift, so the offset stops at the terminating zero.
    int shf = con_edshf < con_strlen ? con_edshf : con_strlen;
    if (shf < 0) shf = 0;
    Surf_Printf(2, ey, con_fontc, con_font, &vid_buf, ">%s", con_str + shf);
    // The 10 is the 2-pixel margin plus the 8-pixel ">" prompt.
    if (con_cursoron)
        Surf_Print(8 * (con_cursorpos - con_edshf) + 10, ey + 1, con_fontc, con_font, &vid_buf,
                   "_");
}

// Sweeps the whole key table in code order, not in the order of pressing, and leaves con_key at
// the last code acted on. It does not look at con_ison, so keys act on a closed console too.
void Con_GetKeyEvents() {
    con_key = 0;
    for (int code = 0; code < KEY_NCODES; ++code) {
        const int f = key_keytab[code];
        // Each entry is cleared even when its value is not 1, so nothing stays for the next sweep.
        key_keytab[code] = 0;
        if (f != 1) continue;
        con_key = code;
        switch (code) {
        case SC_ESC: Con_ClearLine(); break;
        case SC_GRAVE: Con_OpenClose(); break;
        case SC_HOME: Con_MoveCursor(-1000000); break;
        case SC_UP: Con_PrevCommand(); break;
        case SC_PGUP: Con_GoUp(); break;
        case SC_LEFT: Con_MoveCursor(-1); break;
        case SC_RIGHT: Con_MoveCursor(1); break;
        case SC_END: Con_MoveCursor(1000000); break;
        case SC_DOWN: Con_NextCommand(); break;
        case SC_PGDOWN: Con_GoDown(); break;
        case SC_F12: vid_prtscr = 1; break;
        default: {
            const int ch = Key_Key2Char(code);
            if (ch != 0) Con_WriteChar(ch);
        }
        }
    }
}

// Leaves con_buf and con_wsk alone, since ConPrint_ResetState clears those; the font and picture
// pointers are dropped, not released.
void Con_ResetState() {
    con_lastline = 0;
    con_lines = 0;
    std::memset(con_str, 0, sizeof con_str);
    con_strlen = 0;
    con_cursorpos = 0;
    con_edshf = 0;
    std::memset(con_editbuf, 0, sizeof con_editbuf);
    con_edwsk = 0;
    con_edline = 0;
    con_ison = 0;
    con_closing = 0;
    con_apos = 0.0f;
    con_maxapos = 0;
    con_openclosetm = 0.0;
    con_cursortime = 0.0;
    con_cursortimer = 0.0;
    con_cursoron = 0;
    con_font = nullptr;
    con_fontc = 0;
    con_bsurf = nullptr;
    con_key = 0;
    con_printexprv = 0;
}

}  // namespace grapher
