// console_test.cpp -- the console: editing, horizontal scroll, history, entering lines,
// scroll-back limits, the panel's movement, what Con_Draw puts where, and the key sweep.
#include <cmath>
#include <limits>

#include "plotter_fixture.h"

using namespace grapher;
using namespace plottest;

namespace {

using ConsoleTest = PlotterTest;

// Each case plants its starting state in the globals, and its steps then run on from one another.
// Fresh() is not called between cases, so the final check on con_edwsk covers the whole table: no
// step in it may add to the history.
TEST_F(ConsoleTest, EditingTable) {
    struct Step {
        int ch;        // 0x100 + n: move the cursor by n - 0x80 first
        int result;
    };
    struct Case {
        const char *what;
        const char *start;
        int cursor;
        std::vector<Step> steps;
        const char *line;
        int cursorAfter;
    } cases[] = {
        {"insert in the middle", "ac", 1, {{'b', CON_CHAR_EDITED}}, "abc", 2},
        {"backspace removes before the cursor", "abc", 2, {{0x08, CON_CHAR_EDITED}}, "ac", 1},
        {"backspace at 0 refused", "abc", 0, {{0x08, CON_CHAR_REFUSED}}, "abc", 0},
        {"delete removes at the cursor", "abc", 1, {{0x7F, CON_CHAR_EDITED}}, "ac", 1},
        {"delete at the end refused", "abc", 3, {{0x7F, CON_CHAR_REFUSED}}, "abc", 3},
        {"tab and other controls refused", "ab", 2,
         {{0x09, CON_CHAR_REFUSED}, {0x01, CON_CHAR_REFUSED}, {0x1B, CON_CHAR_REFUSED}}, "ab", 2},
        {"bytes from 0x80 refused", "ab", 2,
         {{0x80, CON_CHAR_REFUSED}, {0xFF, CON_CHAR_REFUSED}, {0, CON_CHAR_REFUSED},
          {-5, CON_CHAR_REFUSED}},
         "ab", 2},
        {"enter on an empty line", "", 0, {{0x0A, CON_CHAR_EMPTY}}, "", 0},
    };
    for (const Case &c : cases) {
        // The text, its length and the cursor are separate globals, so all three are set together;
        // a stale con_strlen would make Con_WriteChar edit against the wrong end.
        std::strcpy(con_str, c.start);
        con_strlen = static_cast<int>(std::strlen(c.start));
        con_cursorpos = c.cursor;
        for (const Step &s : c.steps) EXPECT_EQ(Con_WriteChar(s.ch), s.result) << c.what;
        EXPECT_STREQ(con_str, c.line) << c.what;
        EXPECT_EQ(con_strlen, static_cast<int>(std::strlen(c.line))) << c.what;
        EXPECT_EQ(con_cursorpos, c.cursorAfter) << c.what;
    }
    EXPECT_EQ(con_edwsk, 0) << "Enter on an empty line stores nothing";
}

TEST_F(ConsoleTest, EnterOnALineEntersIt) {
    std::strcpy(con_str, "1+1");
    con_strlen = 3;
    // With the cursor at 1, an Enter that took only the text before the cursor would store "1"
    // instead of "1+1".
    con_cursorpos = 1;  // wherever the cursor stands
    EXPECT_EQ(Con_WriteChar(0x0A), CON_CHAR_ENTERED);
    EXPECT_STREQ(con_str, "");
    EXPECT_EQ(con_edwsk, 1);
    EXPECT_STREQ(con_editbuf[0], "1+1");
}

// The last accepted character is i = 62, which is 'a' + 10 = 'k'. ASSERT stops at the first
// refusal, so the later checks run on a line that is really full.
TEST_F(ConsoleTest, TheLineHoldsSixtyThreeCharacters) {
    for (int i = 0; i < 63; ++i) ASSERT_EQ(Con_WriteChar('a' + i % 26), CON_CHAR_EDITED) << i;
    EXPECT_EQ(Con_WriteChar('z'), CON_CHAR_FULL);
    EXPECT_EQ(con_strlen, 63);
    EXPECT_EQ(std::strlen(con_str), 63u);
    Con_MoveCursor(-1000000);
    EXPECT_EQ(Con_WriteChar('z'), CON_CHAR_FULL) << "full also at the start";
    // The refused 'z' must leave the line as it was; had the text been shifted before the check
    // for room, 'z' would stand here.
    EXPECT_EQ(con_str[0], 'a');
}

TEST_F(ConsoleTest, HorizontalScrollFollowsTheCursor) {
    // 320 pixels = 40 columns; the cursor keeps two columns to the right.
    struct Case {
        int typed;
        int move;
        // The expected shift after typing is max(0, length - 38), so 45 characters give 7. It then
        // changes only when the cursor would leave the window: moving back 3 puts the cursor at
        // 42, still visible from column 7, so the shift stays 7 and does not drop to 42 - 38 = 4.
        int shf;
    } cases[] = {{38, 0, 0}, {39, 0, 1}, {45, 0, 7}, {45, -1000000, 0}, {45, 1000000, 7}, {45, -3, 7},
                 {10, -1, 0}};
    for (const Case &c : cases) {
        Fresh();
        for (int i = 0; i < c.typed; ++i) Con_WriteChar('1');
        if (c.move) Con_MoveCursor(c.move);
        EXPECT_EQ(con_edshf, c.shf) << c.typed << " " << c.move;
    }
    Fresh();
    for (int i = 0; i < 45; ++i) Con_WriteChar('1');
    Con_MoveCursor(-1000000);
    EXPECT_EQ(con_cursorpos, 0);
    // Con_MoveCursor returns the resulting position, clamped to 0 and the line's length, so huge
    // steps serve as "to the end" and "to the start".
    EXPECT_EQ(Con_MoveCursor(1000000), 45);
    EXPECT_EQ(Con_MoveCursor(-2000000000), 0);
}

// The "%s%n%x" case proves that echoed text is never used as a format string; the "0.000000" after
// it is the value of the con_echo call itself. With con_printexprv at 0 a successful line prints
// nothing.
TEST_F(ConsoleTest, EnteringPrintsTheValueOrTheError) {
    struct Case {
        const char *line;
        int printexprv;
        std::vector<std::string> printed;
    } cases[] = {
        {"1+1", 1, {"2.000000"}},
        {"1+1", 0, {}},
        {"(1", 1, {"Syntax error"}},
        {"x=", 1, {"Invalid operand"}},
        {"nosuchname(1)", 1, {"Undefined name"}},
        {"con_echo(\"%s%n%x\")", 1, {"%s%n%x", "0.000000"}},
    };
    for (const Case &c : cases) {
        // Lines() is compared as a whole, so output left by the previous case would fail the next
        // one.
        Fresh();
        con_printexprv = c.printexprv;
        Enter(c.line);
        EXPECT_EQ(Lines(), c.printed) << c.line;
        EXPECT_STREQ(con_str, "") << c.line;
        EXPECT_EQ(con_cursorpos, 0);
        EXPECT_STREQ(con_editbuf[0], c.line) << "stored even when it failed";
    }
}

TEST_F(ConsoleTest, HistoryStoresChangesAndCycles) {
    Enter("1");
    // A line equal to the one entered just before is not stored again, which is why three entries
    // give a count of 2.
    Enter("1");
    Enter("2");
    EXPECT_EQ(con_edwsk, 2);
    const char *prev[] = {"2", "1", "2", "1"};
    for (const char *want : prev) {
        Con_PrevCommand();
        EXPECT_STREQ(con_str, want);
        EXPECT_EQ(con_cursorpos, static_cast<int>(std::strlen(want)));
    }
    Fresh();
    Enter("1");
    Enter("2");
    Enter("3");
    // After an entry the browsing position lies past the newest line, so the first step forward
    // wraps to the oldest, "1".
    const char *next[] = {"1", "2", "3", "1"};
    for (const char *want : next) {
        Con_NextCommand();
        EXPECT_STREQ(con_str, want);
    }
}

TEST_F(ConsoleTest, HistoryKeepsTheLastFifteen) {
    for (int i = 0; i < 20; ++i) Enter(std::to_string(i).c_str());
    EXPECT_EQ(con_edwsk, 20);
    // Of the entries 0 to 19 the last fifteen, 5 to 19, can still be reached.
    for (int i = 19; i >= 5; --i) {
        Con_PrevCommand();
        EXPECT_EQ(std::string(con_str), std::to_string(i));
    }
    Con_PrevCommand();
    EXPECT_STREQ(con_str, "19") << "wraps to the newest after the oldest held";
}

TEST_F(ConsoleTest, HistoryCountersNeverReachNegativeSlots) {
    Enter("1");
    Enter("2");
    // A huge count (a very long session) is moved down by whole rings.
    con_edwsk = 2147483000;
    con_edline = con_edwsk;
    // The newest entry lives at (count - 1) modulo the ring size. "7" is planted there so that the
    // step back past "8" has a known answer; it is found only if lowering the count keeps every
    // entry's slot.
    std::strcpy(con_editbuf[(con_edwsk - 1) % CON_NHIST], "7");
    Enter("8");
    EXPECT_GT(con_edwsk, 0);
    EXPECT_LT(con_edwsk, 2147483000);
    Con_PrevCommand();
    EXPECT_STREQ(con_str, "8");
    Con_PrevCommand();
    EXPECT_STREQ(con_str, "7");
    // A stale browsing position (after "w" emptied the history) is brought back in range.
    con_edline = -1000;
    Con_PrevCommand();
    EXPECT_STREQ(con_str, "8");
    // This is the largest int, so a plain increment would overflow; the position has to be brought
    // into range before it is used.
    con_edline = 2147483647;
    Con_NextCommand();
    EXPECT_GE(con_edline, con_edwsk - CON_NHIST);
    EXPECT_LT(con_edline, con_edwsk);
}

TEST_F(ConsoleTest, ScrollLimits) {
    struct Case {
        int printed, lines, ups;
    } cases[] = {{65, 21, 43}, {3, 5, 0}, {64, 1, 63}, {200, 64, 0}, {10, 0, 10}};
    for (const Case &c : cases) {
        Fresh();
        Con_SetnLines(c.lines);
        for (int i = 0; i < c.printed; ++i) Con_Printf("%d", i);
        int n = 0;
        while (Con_GoUp()) ++n;
        EXPECT_EQ(n, c.ups) << c.printed << "/" << c.lines;
        // con_lastline counts the lines scrolled back from the newest, so it equals the successful
        // steps up, and the same number of steps down must bring it back.
        EXPECT_EQ(con_lastline, c.ups);
        int d = 0;
        while (Con_GoDown()) ++d;
        EXPECT_EQ(d, c.ups);
    }
}

TEST_F(ConsoleTest, SetnLinesClampsRowsAndTheScrollOffset) {
    struct Case {
        // The fully hidden position is 8 * rows + 20, taken after clamping the rows to 0..64: 5
        // gives 60 and 64 gives 532.
        int n, lines, maxapos;
    } cases[] = {{5, 5, 60}, {0, 0, 20}, {-7, 0, 20}, {64, 64, 532}, {65, 64, 532}, {1 << 30, 64, 532}};
    for (const Case &c : cases) {
        Con_SetnLines(c.n);
        EXPECT_EQ(con_lines, c.lines) << c.n;
        EXPECT_EQ(con_maxapos, c.maxapos) << c.n;
    }
    for (int i = 0; i < 40; ++i) Con_Print("x");
    Con_SetnLines(1);
    while (Con_GoUp()) {
    }
    EXPECT_EQ(con_lastline, 39);
    // With 40 lines held, 30 rows leave 40 - 30 = 10 lines to scroll over, so the old offset of 39
    // is cut to 10.
    Con_SetnLines(30);
    EXPECT_EQ(con_lastline, 10) << "the view may not start above the oldest line";
    // Closed: a new height stays fully hidden.
    Con_OpenClose();
    Con_SetnLines(5);
    EXPECT_FLOAT_EQ(con_apos, 60.0f);
}

// One row makes the full travel 28 pixels, and a draw moves the panel by 28 * frame / time: 0.05 /
// 0.5 gives 2.8. A frame of 1.0 would give 56 and stops at 28, a negative frame does not move it,
// and a zero, negative or non-finite time jumps straight to the end.
TEST_F(ConsoleTest, PanelMovesByTimeAndJumpsWithoutAUsableTime) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double tm, frame;
        float after;
    } cases[] = {{0.5, 0.05, 2.8f}, {0.5, 0.25, 14.0f}, {0.5, 1.0, 28.0f}, {0.0, 0.05, 28.0f},
                 {-1.0, 0.05, 28.0f}, {nan, 0.05, 28.0f}, {inf, 0.05, 28.0f}, {0.5, -1.0, 0.0f}};
    for (const Case &c : cases) {
        Fresh();
        Con_SetnLines(1);
        Con_SetConTime(c.tm, 0.1);
        // The qualifier keeps this variable apart from the C library's localtime, which can make
        // the bare name ambiguous.
        grapher::localtime = c.frame;
        Con_OpenClose();
        EXPECT_EQ(con_ison, 0);
        Con_Draw();
        EXPECT_NEAR(con_apos, c.after, 1e-4) << c.tm << " " << c.frame;
    }
    // A toggle in the middle reverses from where the panel is.
    Fresh();
    Con_SetnLines(1);
    grapher::localtime = 0.05;
    // Two draws raise the panel to 5.6 and the reversed one lowers it by 2.8. No time is set here,
    // so the result depends on the open/close time that Fresh() leaves.
    Con_OpenClose();
    Con_Draw();
    Con_Draw();
    Con_OpenClose();
    Con_Draw();
    EXPECT_NEAR(con_apos, 2.8f, 1e-4);
    grapher::localtime = 1.0;
}

// Rows of text: line k of the view is drawn at y = 8 * row + 4.
TEST_F(ConsoleTest, DrawPutsHeldLinesAboveTheEditLine) {
    Con_SetnLines(5);
    Con_Print("AAAA");
    Con_Print("BBBB");
    Con_Print("CCCC");
    // A frame time of zero keeps the panel from sliding, so the rows stay at their fixed heights.
    grapher::localtime = 0.0;
    ClearBuffer();
    Con_Draw();
    const int c = con_fontc;
    // Three lines in five rows are bottom-aligned: rows 0 and 1 stay blank, rows 2 to 4 hold the
    // text and row 5 is the edit line.
    for (int row = 0; row < 2; ++row) EXPECT_EQ(CountInRows(8 * row + 4, 8 * row + 12, c), 0) << row;
    for (int row = 2; row < 6; ++row) EXPECT_GT(CountInRows(8 * row + 4, 8 * row + 12, c), 0) << row;
    EXPECT_EQ(CountInRows(8 * 6 + 5, 200, c), 0);
}

TEST_F(ConsoleTest, DrawNeverShowsLinesOutsideTheRing) {
    for (int i = 0; i < 10; ++i) Con_Printf("line %d", i);
    con_lastline = 50;  // as a stale offset would be
    con_edshf = 60;     // beyond the line
    std::strcpy(con_str, "abc");
    con_strlen = 3;
    ClearBuffer();
    Con_Draw();  // nothing to read outside the held lines (the sanitizer build checks)
    con_wsk = -5;  // a wrapped counter
    Con_Draw();
    // The count is put back to match the ten lines printed above, so that no bad counter outlives
    // the test.
    con_wsk = 10;
    SUCCEED();
}

TEST_F(ConsoleTest, ClosedAndFullyUpDrawsNothing) {
    Con_SetnLines(1);
    Con_SetConTime(0.0, 0.1);
    Con_Print("hidden");
    Con_OpenClose();
    Con_Draw();  // jumps up
    // The first draw may still touch the buffer while the panel jumps, so it is wiped and only the
    // second draw is measured.
    ClearBuffer();
    Con_Draw();
    EXPECT_EQ(CountInRows(0, 200, con_fontc), 0);
}

// Keys are handled in rising scan code, whatever order they were set in, so {0x1E, 0x10} types
// "qa" and con_key ends as the highest code pressed.
TEST_F(ConsoleTest, KeySweep) {
    struct Case {
        const char *what;
        std::vector<int> keys;
        const char *line;
        int conkey, ison, prtscr;
    } cases[] = {
        {"letters in code order", {0x1E, 0x10}, "qa", 0x1E, 1, 0},
        {"esc empties the line", {0x01}, "", 0x01, 1, 0},
        {"keys after ~ still go to the console", {0x29, 0x2D}, "abx", 0x2D, 0, 0},
        {"F12 asks for a screenshot", {0x58}, "ab", 0x58, 1, 1},
        {"sweep order: x (0x2D) is typed before Home (0x47)", {0x47, 0x2D}, "abx", 0x47, 1, 0},
        {"no keys", {}, "ab", 0, 1, 0},
    };
    for (const Case &c : cases) {
        Fresh();
        // The case is picked out by its description, so renaming it would make it start from "ab"
        // and fail.
        if (std::strcmp(c.what, "letters in code order") != 0) Type("ab");
        for (int k : c.keys) key_keytab[k] = 1;
        Con_GetKeyEvents();
        EXPECT_STREQ(con_str, c.line) << c.what;
        EXPECT_EQ(con_key, c.conkey) << c.what;
        EXPECT_EQ(con_ison, c.ison) << c.what;
        EXPECT_EQ(vid_prtscr, c.prtscr) << c.what;
        // The sweep must consume every key, including ones it has no use for, or a press would act
        // again on the next frame.
        for (int i = 0; i < KEY_NCODES; ++i) ASSERT_EQ(key_keytab[i], 0) << c.what;
        // The request flag is cleared by hand so that the F12 case cannot show up in the cases
        // after it.
        vid_prtscr = 0;
    }
}

TEST_F(ConsoleTest, KeySweepHistoryAndScrollKeys) {
    Enter("1+2");
    Enter("3");
    for (int i = 0; i < 30; ++i) Con_Print("x");
    key_keytab[0x48] = 1;
    Con_GetKeyEvents();
    EXPECT_STREQ(con_str, "3");
    // The sweep cleared the table, so each further press has to be set again.
    key_keytab[0x48] = 1;
    Con_GetKeyEvents();
    EXPECT_STREQ(con_str, "1+2");
    key_keytab[0x50] = 1;
    Con_GetKeyEvents();
    EXPECT_STREQ(con_str, "3");
    Con_SetnLines(5);
    key_keytab[0x49] = 1;
    Con_GetKeyEvents();
    EXPECT_EQ(con_lastline, 1);
    key_keytab[0x51] = 1;
    Con_GetKeyEvents();
    EXPECT_EQ(con_lastline, 0);
    key_keytab[0x4B] = 1;
    Con_GetKeyEvents();
    EXPECT_EQ(con_cursorpos, 0);
    // Right and End go down in one sweep: Right already reaches 1, the end of "3", and End must
    // leave the cursor there.
    key_keytab[0x4D] = 1;
    key_keytab[0x4F] = 1;
    Con_GetKeyEvents();
    EXPECT_EQ(con_cursorpos, 1);
}

// The same setters are reached here through typed expressions, so the clamping and the derived
// height (8 * 7 + 20 = 76) must hold on this path too.
TEST_F(ConsoleTest, ConsoleCommandsFromTheEngine) {
    Enter("con_setnlines(7)");
    EXPECT_EQ(con_lines, 7);
    EXPECT_EQ(con_maxapos, 76);
    EXPECT_EQ(Last(), "0.000000");
    Enter("con_setcontime(0.25, 0.5)");
    EXPECT_DOUBLE_EQ(con_openclosetm, 0.25);
    EXPECT_DOUBLE_EQ(con_cursortime, 0.5);
    Enter("con_setnlines(1000)");
    EXPECT_EQ(con_lines, 64);
}

}  // namespace
