// concmd_test.cpp -- the console commands run through the evaluator: checked formats,
// echo, video mode and brightness, and the two memory dumps with their edges.
#include "plotter_fixture.h"

#include "sys/platform.h"
#include "ui/concmd.h"

using namespace grapher;
using namespace plottest;

namespace {

using ConcmdTest = PlotterTest;

// Runs a command line and returns the lines it printed.
std::vector<std::string> RunCmd(const std::string &line) {
    // con_wsk rises by one for each printed line, so the difference across the call counts the
    // lines this command added.
    const int before = con_wsk;
    Expr_Comp(line.c_str());
    std::vector<std::string> all = Lines(), out;
    const int n = con_wsk - before;
    // The new lines are the last n that Lines() holds. A command printing more than Lines() keeps
    // would make the start index negative, so RunCmd suits only commands whose output still fits
    // in the scroll-back.
    for (int i = static_cast<int>(all.size()) - n; i < static_cast<int>(all.size()); ++i) out.push_back(all[i]);
    return out;
}

// Both refusal texts are shorter than 63 characters, so they reach the console whole and can be
// compared exactly.
const char kRefusedF[] = "con_printff: format refused (one %f %e %g or %a)";
const char kRefusedL[] = "con_printfl: format refused (one %d %i %o %u %x or %c)";

TEST_F(ConcmdTest, PrintFormatsAcceptOneConversionOfTheirKind) {
    struct Case {
        const char *call;
        // Null stands for a result too long for one console line, checked separately in the loop.
        const char *printed;
    } cases[] = {
        {"con_printff(\"v=%6.2f!\", 3.14159)", "v=  3.14!"},
        {"con_printff(\"%e\", 1000)", "1.000000e+03"},
        {"con_printff(\"%-8.2g|\", 2.5)", "2.5     |"},
        {"con_printff(\"100%% %+.0f %%\", 7)", "100% +7 %"},
        {"con_printfl(\"n=%05d\", 42)", "n=00042"},
        {"con_printfl(\"%x\", 255)", "ff"},
        {"con_printfl(\"%X\", -1)", "FFFFFFFF"},
        {"con_printfl(\"[%c]\", 65)", "[A]"},
        {"con_printfl(\"%99d\", 1)", nullptr},  // 99 wide, cut like any long line
        {"con_printff(\"%n\", 1)", kRefusedF},
        {"con_printff(\"%s\", 1)", kRefusedF},
        {"con_printff(\"%d\", 1)", kRefusedF},
        {"con_printff(\"%f %f\", 1)", kRefusedF},
        {"con_printff(\"%lf\", 1)", kRefusedF},
        {"con_printff(\"%*f\", 1)", kRefusedF},
        {"con_printff(\"%.100f\", 1)", kRefusedF},
        {"con_printff(\"%100f\", 1)", kRefusedF},
        {"con_printff(\"no conversion\", 1)", kRefusedF},
        {"con_printff(\"%%\", 1)", kRefusedF},
        {"con_printff(\"%\", 1)", kRefusedF},
        {"con_printfl(\"%f\", 1)", kRefusedL},
        {"con_printfl(\"%ld\", 1)", kRefusedL},
        {"con_printfl(\"%1$d\", 1)", kRefusedL},
        {"con_printfl(\"%d%n\", 1)", kRefusedL},
        {"con_printfl(\"%p\", 1)", kRefusedL},
        {"con_printfl(\"%------d\", 1)", kRefusedL},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> out = RunCmd(c.call);
        ASSERT_EQ(out.size(), 1u) << c.call;
        if (c.printed) {
            EXPECT_EQ(out[0], c.printed) << c.call;
        } else {
            // "%99d" of 1 gives 98 blanks and then the digit. The cut keeps the first 60
            // characters, all blanks, and adds the dots.
            EXPECT_EQ(out[0], std::string(60, ' ') + "...") << c.call;
        }
        // A refused format is reported only by the printed line: expr_error is 1 here just as it
        // is after an accepted one.
        EXPECT_EQ(expr_error, 1) << c.call;
    }
}

TEST_F(ConcmdTest, EchoPrintsTheTextCut) {
    const std::string hundred(100, 'e');
    EXPECT_EQ(RunCmd("con_echo(\"" + hundred + "\")"), std::vector<std::string>{std::string(60, 'e') + "..."});
    // The text must never be used as a format itself, so the conversions come out as plain
    // characters.
    EXPECT_EQ(RunCmd("con_echo(\"%s%n\")"), std::vector<std::string>{"%s%n"});
    EXPECT_FLOAT_EQ(Expr_Comp("con_echo(\"a\")"), 0.0f);
}

TEST_F(ConcmdTest, SetVidModeFailsCleanlyBeyondTheList) {
    // A row count that a failed switch must leave alone; rescaling it would show in con_lines
    // below.
    Con_SetnLines(3);
    for (int n : {7, -1, 1000}) {
        const std::vector<std::string> out = RunCmd("setvidmode(" + std::to_string(n) + ")");
        EXPECT_EQ(out, std::vector<std::string>{"Vid_SetMode(" + std::to_string(n) + ") failed!"});
        EXPECT_EQ(vid_buf.w, 320);
        EXPECT_EQ(con_lines, 3);
    }
    // A successful switch to mode 0 also returns 0, so the value alone does not tell failure from
    // success; the printed line does.
    EXPECT_FLOAT_EQ(Expr_Comp("setvidmode(7)"), 0.0f);
}

TEST_F(ConcmdTest, SetVidModeRescalesTheConsoleRows) {
    vpc::Config cfg;
    cfg.modes = {{0x101, 640, 480, 8, true}, {0x103, 800, 600, 8, true}};
    Fresh(cfg);
    ASSERT_GE(vid_nmodes, 3);
    struct Case {
        // The order matters, because each case starts from the screen height the one before left.
        // Rows scale by new height over old, rounded down: 1 * 480 / 200 = 2, 2 * 200 / 480 = 0, 5
        // * 600 / 200 = 15, 15 * 480 / 600 = 12.
        int mode, lines, w, h, after;
    } cases[] = {{1, 1, 640, 480, 2}, {0, 2, 320, 200, 0}, {2, 5, 800, 600, 15}, {1, 15, 640, 480, 12}};
    for (const Case &c : cases) {
        Con_SetnLines(c.lines);
        const std::vector<std::string> out = RunCmd("setvidmode(" + std::to_string(c.mode) + ")");
        EXPECT_EQ(out, std::vector<std::string>{"Current video mode: " + std::to_string(c.w) + "X" + std::to_string(c.h)});
        EXPECT_EQ(vid_buf.w, c.w);
        EXPECT_EQ(con_lines, c.after) << c.mode;
        // Setting the same mode again returns its number. This comes after the con_lines check, so
        // the second switch cannot affect that result.
        EXPECT_FLOAT_EQ(Expr_Comp(("setvidmode(" + std::to_string(c.mode) + ")").c_str()), static_cast<float>(c.mode));
    }
}

TEST_F(ConcmdTest, SetBrightnessShiftsTheShownPaletteAndSaysSo) {
    const int before = vid_pal[3 * 40];
    EXPECT_EQ(RunCmd("setbrightness(5)"), std::vector<std::string>{"Brightness: 5"});
    // The shift shows in the display's DAC only; vid_pal keeps the unshifted value, which is why a
    // later setbrightness(5) gives before + 5 again and does not add up.
    EXPECT_EQ(vpc::Display().dac[3 * 40], before + 5);
    EXPECT_EQ(vid_pal[3 * 40], before) << "the program's palette stays";
    EXPECT_EQ(RunCmd("setbrightness(-3)"), std::vector<std::string>{"Brightness: -3"});
    // A mode switch loads the palette as it is, so the shift must come after it.
    RunCmd("setvidmode(0)");
    EXPECT_EQ(vpc::Display().dac[3 * 40], before) << "the switch undid the shift";
    RunCmd("setbrightness(5)");
    EXPECT_EQ(vpc::Display().dac[3 * 40], before + 5);
}

TEST_F(ConcmdTest, DumpmemShowsThirtyTwoLinesOfFortyOneCharacters) {
    std::uint8_t *base = Plat_RegionBase();
    ASSERT_NE(base, nullptr);
    const char bytes[8] = {'A', 'B', 0, 'C', 1, 0x7E, 0, 'Z'};
    // The sample mixes letters, zeros and a control character: in the text column a zero is shown
    // as 0xFF, while 1 stays as it is.
    std::memcpy(base + 0x1000, bytes, 8);
    const std::vector<std::string> out = RunCmd("dumpmem(4096)");
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(out[0], "Dump at 1000");
    // The literal is split after \xff because a hex escape takes every hex digit that follows, and
    // the C would become part of it.
    EXPECT_EQ(out[1], std::string("00001000:41 42 00 43 01 7E 00 5A AB\xff" "C\x01~\xffZ"));
    for (int i = 1; i <= 32; ++i) {
        EXPECT_EQ(out[i].size(), 41u) << i;
        char head[16];
        std::snprintf(head, sizeof head, "%08X:", 0x1000 + 8 * (i - 1));
        EXPECT_EQ(out[i].substr(0, 9), head);
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t b = base[0x1000 + 8 * (i - 1) + k];
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", b);
            EXPECT_EQ(out[i].substr(9 + 3 * k, 3), hex);
            // The text column starts at 33: nine characters of address and colon, then eight bytes
            // at three characters each. Eight text characters more make the 41.
            EXPECT_EQ(static_cast<std::uint8_t>(out[i][33 + k]), b ? b : 0xFF);
        }
    }
}

TEST_F(ConcmdTest, DumpmemStaysInsideTheDataSpace) {
    const std::uint32_t limit = Plat_SegLimit(Plat_DataSel());
    ASSERT_GT(limit, 0x1000u);
    struct Case {
        // 64 bits wide, so that limit + 1 does not wrap while the table is built.
        std::int64_t addr;
        std::size_t lines;       // header included
        std::size_t lastlength;  // of the last line
    } cases[] = {
        {static_cast<std::int64_t>(limit) + 1, 1, 0},
        {-1, 1, 0},
        {static_cast<std::int64_t>(limit) - 20, 4, 9 + 5 * 4},  // 8, 8, then 5 bytes
        {static_cast<std::int64_t>(limit), 2, 9 + 4},
        {static_cast<std::int64_t>(limit) - 255, 33, 41},
    };
    for (const Case &c : cases) {
        // The address is passed as signed decimal text, so one with the top bit set is written as
        // a negative number, while the header shows it as unsigned hex.
        const std::int32_t a = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.addr));
        const std::vector<std::string> out = RunCmd("dumpmem(" + std::to_string(a) + ")");
        ASSERT_EQ(out.size(), c.lines) << c.addr;
        char head[24];
        std::snprintf(head, sizeof head, "Dump at %X", static_cast<unsigned>(a));
        EXPECT_EQ(out[0], head);
        if (c.lines > 1) {
            EXPECT_EQ(out.back().size(), c.lastlength) << c.addr;
        }
    }
}

TEST_F(ConcmdTest, Dumpmem0ReadsOnlyBackedLinearMemory) {
    // Text memory alternates character and attribute bytes, so the second letter goes two bytes on
    // and appears in column 35. The 07 expected between them is an attribute this test does not
    // write.
    Plat_Write8(0xB8000, 'H');
    Plat_Write8(0xB8002, 'i');
    std::vector<std::string> out = RunCmd("dumpmem0(753664)");  // 0xB8000
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(out[0], "Dump at B8000");
    EXPECT_EQ(out[1].substr(0, 15), "000B8000:48 07 ");
    EXPECT_EQ(out[1][33], 'H');
    EXPECT_EQ(out[1][35], 'i');
    // The VGA window ends at 0xAFFFF and nothing backs 0xB0000-0xB7FFF: shortened there.
    out = RunCmd("dumpmem0(720884)");  // 0xAFFF4
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].substr(0, 9), "000AFFF4:");
    // From 0xAFFF4 to 0xAFFFF there are 12 bytes: one full line of 8, then these 4.
    EXPECT_EQ(out[2].size(), 9u + 4 * 3 + 4);  // the last 4 bytes of the window
    // Nothing at all at the top of the 32-bit space: the header only.
    out = RunCmd("dumpmem0(-16)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Dump at FFFFFFF0");
}

}  // namespace
