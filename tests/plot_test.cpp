// plot_test.cpp -- the plot view drawn into the back buffer: the cross with its ticks and
// labels, curves with and without poles, the y^2 reading, clipping, degenerate scales, a
// mode change in the middle of a frame, and the plot's commands.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plotter_fixture.h"

#include "gfx/text8x8.h"

using namespace grapher;
using namespace plottest;

namespace {

// Each test puts a line into the console buffer, has fdrw draw it into vid_buf, and then reads
// single pixels or counts colours. SetUp leaves a scale of 20 units across 320 columns, or 16
// pixels per unit with the origin at column 160, row 100; the expected positions in the tests
// follow from that.
class PlotTest : public PlotterTest {
protected:
    void SetUp() override {
        PlotterTest::SetUp();
        Register();
        Reset();
    }
    // The built-in names as start-up registers them; each test makes its own variables.
    static void Register() { Main_RegisterCommands(&exit_entry); }
    // Three distinct colours let a pixel tell what painted it: 10 for ticks and labels, 20 for the
    // axes, 30 for the curve. expr_error has to start at 1, the success status, because an empty
    // line keeps whatever status came before it.
    static void Reset() {
        c1 = 10;
        c2 = 20;
        c3 = 30;
        comp = 0;
        isy2 = 0;
        con_key = 0;
        expr_error = 1;
        shw(20);
    }
    // con_strlen is set along with con_str, and the buffer is cleared before fdrw, so the pixels
    // found afterwards come from this one frame.
    static void Plot(const char *line) {
        std::strcpy(con_str, line);
        con_strlen = static_cast<int>(std::strlen(line));
        ClearBuffer();
        fdrw();
    }
    // Pixels are stored row by row. There is no range check, so callers must keep x and y inside
    // the buffer.
    static int At(int x, int y) { return vid_buf.data[y * vid_buf.w + x]; }
    static int CountInColumn(int x, int colour) {
        int n = 0;
        for (int y = 0; y < vid_buf.h; ++y) n += At(x, y) == colour;
        return n;
    }
    // Whether every set pixel of the glyph of ch is drawn in colour with the cell's
    // top-left corner at (x, y); rows of the cell listed in skip are not looked at.
    static bool GlyphAt(int ch, int x, int y, int colour, std::vector<int> skip = {}) {
        int set = 0;
        for (int r = 0; r < 8; ++r) {
            if (std::find(skip.begin(), skip.end(), r) != skip.end()) continue;
            for (int c = 0; c < 8; ++c) {
                // The font holds 8 bytes per character, one per row, with the top bit as the
                // leftmost pixel: c = 0 tests bit 7. Clear bits are passed over, so whatever lies
                // behind the glyph doesn't matter.
                if (!((biosfont[ch * 8 + r] >> (7 - c)) & 1)) continue;
                ++set;
                if (At(x + c, y + r) != colour) return false;
            }
        }
        // A blank glyph, or one whose set rows are all skipped, counts as not found instead of
        // passing with nothing compared.
        return set > 0;
    }
};

TEST_F(PlotTest, CrossAt320x200WithWidth20) {
    EXPECT_FLOAT_EQ(hheight, 12.5f);
    Plot("100");  // a curve far above the screen leaves the axes alone
    for (int i = 0; i < 300; ++i) {
        if (i >= 130 && i <= 168) continue;  // the y labels sit over the x axis here
        // Ticks fall on multiples of 16, one per unit. They colour the rows above and below the
        // axis as well as the axis itself, and column 160, the origin, has none.
        const bool tick = i % 16 == 0 && i != 160;
        EXPECT_EQ(At(i, 99) == 10, tick) << i;
        EXPECT_EQ(At(i, 101) == 10, tick) << i;
        EXPECT_EQ(At(i, 100), tick ? 10 : 20) << i;
    }
    EXPECT_EQ(At(160, 99), 20) << "no x tick at the origin";
    for (int r = 8; r < 200; ++r) {
        // Row 100 is y = 0 and 100 - 4 = 96 = 6 * 16, so the same spacing of 16 shows up here with
        // an offset of 4.
        const bool tick = (r - 4) % 16 == 0;
        if (r == 100) continue;  // the x axis is drawn over the origin's tick
        EXPECT_EQ(At(161, r) == 10, tick) << r;
        if (!tick) {
            EXPECT_EQ(At(160, r), 20) << r;
        }
    }
    // The cell covers rows 96 to 103, so its row 4 is screen row 100, where the axis overwrites
    // the glyph. That row is left out of the comparison.
    EXPECT_TRUE(GlyphAt('0', 137 + 16, 96, 10, {4})) << "0 at row 100, under the x axis";
    EXPECT_TRUE(GlyphAt('5', 137 + 16, 16, 10)) << "5 at row 20";
    EXPECT_TRUE(GlyphAt('6', 137 + 16, 192, 10)) << "-6 at row 196";
    EXPECT_TRUE(GlyphAt('-', 137 + 8, 192, 10));
    // (304 - 160) / 16 = 9. The cell pair starts 10 columns left of the tick, and the digit takes
    // the second cell, leaving the first for a minus sign.
    EXPECT_TRUE(GlyphAt('9', 304 - 10 + 8, 102, 10)) << "9 at column 304";
    EXPECT_TRUE(GlyphAt('1', 176 - 10 + 8, 102, 10)) << "1 at column 176";
    EXPECT_TRUE(GlyphAt('-', 144 - 10, 102, 10)) << "-1 at column 144";
    EXPECT_TRUE(GlyphAt('1', 144 - 10 + 8, 102, 10));
    EXPECT_TRUE(GlyphAt(0x10, 313, 97, 10)) << "x arrow";
}

TEST_F(PlotTest, DiagonalForX) {
    Plot("x");
    for (int i = 61; i < 260; ++i) {
        const int row = 260 - i;  // 100 - (i - 160) * (20 / 320) * 16
        if (row < 8 || (row >= 94 && row <= 110)) continue;
        EXPECT_EQ(At(i, row), 30) << i;
    }
    // Column 30 would need row 260 - 30 = 230, past the last row, 199.
    EXPECT_EQ(CountInColumn(30, 30), 0) << "the line is below the screen there";
}

TEST_F(PlotTest, OneOverXHasNoLineAtThePole) {
    Plot("1/x");
    EXPECT_EQ(CountInColumn(160, 30), 0);
    EXPECT_EQ(At(176, 84), 30) << "x = 1, y = 1";
    EXPECT_EQ(At(144, 116), 30) << "x = -1, y = -1";
    // Column 159 has y = -16 and column 161 has y = 16, both far off the screen. Joining them
    // across the pole would fill all 200 rows of a column, which the limit of 120 catches.
    for (int i = 150; i < 171; ++i) EXPECT_LT(CountInColumn(i, 30), 120) << i;
}

TEST_F(PlotTest, CircleInTheSquaredReading) {
    // The reading is switched by a line of its own, so it has to stay in force when the next line
    // is plotted.
    EXPECT_FLOAT_EQ(Expr_Comp("y2(1)"), 1.0f);
    Plot("25-x^2");
    EXPECT_EQ(At(160, 20), 30) << "top of the circle, radius 5 = 80 rows";
    EXPECT_EQ(At(160, 180), 30) << "bottom";
    EXPECT_EQ(At(112, 36), 30) << "x = -3, y = 4";
    EXPECT_EQ(At(112, 164), 30) << "x = -3, y = -4";
    for (int i = 0; i < 320; ++i) {
        // The circle ends at x = -5 and x = 5, columns 80 and 240; one extra column on each side
        // is tolerated.
        if (i < 79 || i > 241) {
            EXPECT_EQ(CountInColumn(i, 30), 0) << i;
        }
    }
    sy2(0);
}

TEST_F(PlotTest, AFailingLineDrawsNothing) {
    for (const char *line : {"1+*2", "nosuch(1)", "(x"}) {
        Plot(line);
        EXPECT_EQ(CountInRows(0, 200, 10) + CountInRows(0, 200, 20) + CountInRows(0, 200, 30), 0) << line;
    }
    // An empty line keeps the status of the one before: after a failure, still nothing.
    Plot("");
    EXPECT_EQ(CountInRows(0, 200, 20), 0);
    // With the status put back by hand, the empty line plots as y = 0 and its curve covers the
    // axis.
    expr_error = 1;
    Plot("");
    EXPECT_GT(CountInRows(0, 200, 20), 0);
    for (int i = 0; i < 305; ++i) EXPECT_EQ(At(i, 100), 30) << "the curve y = 0 over the axis " << i;
}

// The ends may come in either order and are both painted. A span of 10000 is still drawn, clipped
// to the screen, while 10001 is refused; INT32_MIN to INT32_MAX must be refused too, although that
// difference doesn't fit in 32 bits.
TEST_F(PlotTest, HlineClipsAndRefusesJumps) {
    struct Case {
        int x;
        std::int32_t y1, y2;
        int top, bottom;  // painted rows, top > bottom for none
    } cases[] = {
        {5, 10, 20, 10, 20},       {5, 20, 10, 10, 20},     {5, -50, 5, 0, 5},
        {5, 190, 500, 190, 199},   {5, 200, 300, 1, 0},     {5, -10, -1, 1, 0},
        {5, 0, 10001, 1, 0},       {5, -5000, 5000, 0, 199}, {-1, 0, 10, 1, 0},
        {320, 0, 10, 1, 0},        {5, INT32_MIN, INT32_MAX, 1, 0}, {5, 7, 7, 7, 7},
    };
    for (const Case &c : cases) {
        ClearBuffer();
        hline(c.x, c.y1, c.y2, 30);
        // Counting over the whole screen and then checking both end pixels also exposes paint in a
        // wrong column.
        const int total = CountInRows(0, 200, 30);
        const int want = c.top > c.bottom ? 0 : c.bottom - c.top + 1;
        EXPECT_EQ(total, want) << c.x << " " << c.y1 << " " << c.y2;
        if (want) {
            EXPECT_EQ(At(c.x, c.top), 30);
            EXPECT_EQ(At(c.x, c.bottom), 30);
        }
    }
}

TEST_F(PlotTest, UnusableScalesDrawPlainAxes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *what;
        float width, height;
    } cases[] = {
        {"shw(0)", 0.0f, 0.0f},  {"wider than the screen", 1000.0f, 625.0f},
        {"width 1/0", inf, 12.5f}, {"width NaN", std::nanf(""), 12.5f},
        {"under one unit", 0.5f, 0.3f}, {"huge", 3e9f, 3e9f},
    };
    for (const Case &c : cases) {
        // The scales are written directly, since shw sets both together and couldn't pair an
        // unusable width with a good height.
        hwidth = c.width;
        hheight = c.height;
        Plot("100");
        for (int i = 0; i < 300; ++i) {
            // Where the height is still 12.5 the y labels are drawn, and their pixels in colour 10
            // would look like x ticks.
            if (i >= 130 && i <= 168 && c.height == 12.5f) continue;  // the y labels
            EXPECT_NE(At(i, 99), 10) << c.what << " " << i;
            EXPECT_NE(At(i, 101), 10) << c.what << " " << i;
        }
        if (c.height == 12.5f) continue;  // the y axis keeps its ticks
        for (int r = 8; r < 196; ++r) EXPECT_NE(At(161, r), 10) << c.what << " " << r;
    }
    // Only the x axis unusable: y ticks stay.
    hwidth = 0.0f;
    hheight = 12.5f;
    Plot("100");
    // Row 116 is y = -1, so its tick must remain; column 8 shows that the x axis is still drawn as
    // a plain line.
    EXPECT_EQ(At(161, 116), 10);
    EXPECT_EQ(At(8, 100), 20);
}

TEST_F(PlotTest, ModeChangeInsideTheLineStopsTheFrame) {
    vpc::Config cfg;
    cfg.modes = {{0x101, 640, 480, 8, true}};
    Fresh(cfg);
    // Fresh runs after SetUp, so the names and the plot state are set up again before the test
    // relies on them.
    Register();
    Reset();
    ASSERT_GE(Vid_SetMode(1), 1);
    shw(20);
    const int before = con_wsk;
    // sgn(x) + 1 is 0 left of the origin: the very first sample switches to 320 x 200.
    std::strcpy(con_str, "setvidmode(sgn(x)+1)");
    con_strlen = static_cast<int>(std::strlen(con_str));
    fdrw();
    EXPECT_EQ(vid_buf.w, 320);
    // Each evaluation that changes the mode prints one line, so the growth of con_wsk counts how
    // many samples were taken.
    EXPECT_EQ(con_wsk - before, 1) << "one evaluation, then the frame stopped";
    EXPECT_EQ(Last(), "Current video mode: 320X200");
}

TEST_F(PlotTest, ShwScalesBothAxes) {
    struct Case {
        int n;
        float w, h;
    } cases[] = {{10, 10.0f, 6.25f}, {20, 20.0f, 12.5f}, {0, 0.0f, 0.0f}, {-8, -8.0f, -5.0f}};
    // The height is the width times 200 / 320: 10 gives 6.25, and -8 gives -5, so the sign is
    // kept.
    for (const Case &c : cases) {
        Expr_Comp(("shw(" + std::to_string(c.n) + ")").c_str());
        EXPECT_FLOAT_EQ(hwidth, c.w);
        EXPECT_FLOAT_EQ(hheight, c.h);
    }
}

TEST_F(PlotTest, PrtListsEveryNodeAfterItsChildren) {
    // Static storage keeps the addresses handed to VR_New valid after the test returns.
    static std::int32_t i32;
    static double d64;
    static float f32;
    VR_New("scrwidth", VR_INT | VR_RDONLY, &i32);
    VR_New("scrheight", VR_INT | VR_RDONLY, &i32);
    VR_New("time", VR_DOUBLE, &d64);
    VR_New("pi", VR_DOUBLE, &d64);
    VR_New("hwidth", VR_FLOAT, &f32);
    VR_New("smem", VR_INT | VR_RDONLY, &i32);
    VR_New("dmem", VR_INT | VR_RDONLY, &i32);
    // Names are stored as a tree with one node per prefix, in upper case. Siblings come in
    // alphabetical order, not order of creation: SCRHEIGHT precedes SCRWIDTH although it was added
    // second. Any further variable registered at start-up would change this list.
    const std::vector<std::string> want = {
        "DMEM", "DME", "DM", "D", "HWIDTH", "HWIDT", "HWID", "HWI", "HW", "H", "PI", "P",
        "SCRHEIGHT", "SCRHEIGH", "SCRHEIG", "SCRHEI", "SCRHE", "SCRH", "SCRWIDTH", "SCRWIDT",
        "SCRWID", "SCRWI", "SCRW", "SCR", "SC", "SMEM", "SME", "SM", "S", "TIME", "TIM", "TI", "T"};
    const int before = con_wsk;
    EXPECT_FLOAT_EQ(Expr_Comp("prt"), 0.0f);
    std::vector<std::string> all = Lines();
    // Only the lines added by prt are compared, taken from the end of the console output.
    std::vector<std::string> got(all.end() - (con_wsk - before), all.end());
    EXPECT_EQ(got, want);
}

TEST_F(PlotTest, DelRemovesTheVariableNotTheConstant) {
    // Widening 3.14f makes the value read back as exactly that float, and it differs from the
    // constant 3.1415927, so the two kinds of pi can't be confused.
    static double pi64 = static_cast<double>(3.14f);
    ASSERT_EQ(VR_New("pi", VR_DOUBLE, &pi64), VR_OK);
    EXPECT_FLOAT_EQ(Expr_Comp("$pi"), 3.14f);
    EXPECT_FLOAT_EQ(Expr_Comp("del(\"pi\")"), 1.0f);
    Expr_Comp("$pi");
    EXPECT_EQ(expr_error, -2);
    EXPECT_FLOAT_EQ(Expr_Comp("pi"), 3.1415927f);
    EXPECT_EQ(expr_error, 1);
    EXPECT_FLOAT_EQ(Expr_Comp("del(\"pi\")"), 0.0f) << "already gone";
}

TEST_F(PlotTest, WHidesThePlotAndEmptiesTheHistory) {
    Enter("1+1");
    ASSERT_EQ(con_edwsk, 1);
    Enter("w");
    EXPECT_EQ(comp, 1);
    EXPECT_EQ(con_edwsk, 0);
    EXPECT_STREQ(con_str, "");
    Plot("x");
    EXPECT_EQ(CountInRows(0, 200, 30) + CountInRows(0, 200, 20), 0) << "hidden";
    // Plot left its line in con_str, so it is emptied before the next command is typed.
    std::strcpy(con_str, "");
    con_strlen = con_cursorpos = 0;
    Enter("w");
    EXPECT_EQ(comp, 0);
    Plot("x");
    EXPECT_GT(CountInRows(0, 200, 30), 0);
}

TEST_F(PlotTest, EnterInTheLastSweepRecallsTheNewestLine) {
    Enter("sin(x)");
    EXPECT_STREQ(con_str, "");
    // Key code 28 is Enter, pending while fdrw draws; the frame then replaces con_str with the
    // newest history line.
    con_key = 28;
    ClearBuffer();
    fdrw();
    EXPECT_STREQ(con_str, "sin(x)");
    // Enter on an empty line: the newest command comes back all the same.
    std::strcpy(con_str, "");
    con_strlen = 0;
    con_key = 28;
    fdrw();
    EXPECT_STREQ(con_str, "sin(x)");
}

TEST_F(PlotTest, TxtPrintsTheExcerptAndDrwTheCredit) {
    std::strcpy(txt, "from a2.cfg");
    const int before = con_wsk;
    EXPECT_FLOAT_EQ(Expr_Comp("txt"), 1.0f);
    EXPECT_EQ(con_wsk - before, 1);
    EXPECT_EQ(Last(), "from a2.cfg");
    ClearBuffer();
    // Lightening entry 0 makes the search for black settle on another index, so the credit's
    // pixels can be told from those of colour 0.
    vid_pal[0] = vid_pal[1] = vid_pal[2] = 63;  // colour 0 no longer the black one
    drw();
    const int black = Vid_FindRGB(0, 0, 0);
    ASSERT_GT(black, 0);
    // The credit is one 8-row text line starting at row 191, with nothing black above it.
    EXPECT_GT(CountInRows(191, 199, black), 0);
    EXPECT_EQ(CountInRows(0, 191, black), 0);
    for (int y = 191; y < 200; ++y)
        for (int x2 = 0; x2 < 16; ++x2) EXPECT_NE(At(x2, y), black) << "starts at column 16";
}

}  // namespace
