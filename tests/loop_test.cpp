// loop_test.cpp -- one frame of the loop: clearing, the hooks around menu and console, who
// gets the keys (the menu's sweep with no menu loaded included), presenting, the timer.
#include "plotter_fixture.h"

#include "ui/menu.h"

using namespace grapher;
using namespace plottest;

namespace {

using LoopTest = PlotterTest;

// The hooks are plain function pointers and can carry no state, so they report through this shared
// list: each adds its own name, then what it found in vid_buf. HooksRunAroundTheConsole empties
// it, runs one frame and compares the whole list, so a missing, repeated or swapped call shows as
// a difference.
std::vector<std::string> order;
void FirstHook() {
    order.push_back("first");
    // What the first hook sees is a cleared buffer; it leaves a mark the console covers.
    int nonzero = 0;
    for (int i = 0; i < vid_buf.w * vid_buf.h; ++i) nonzero += vid_buf.data[i] != 0;
    order.push_back(nonzero ? "dirty" : "clean");
    // LastHook searches these same 30 rows, so the console has to paint over this fill of 9 for
    // its text to be found.
    std::memset(vid_buf.data, 9, static_cast<std::size_t>(vid_buf.w) * 30);
}
void LastHook() {
    order.push_back("last");
    // The console is drawn by now: its text colour is in the top rows.
    int text = 0;
    for (int i = 0; i < vid_buf.w * 30; ++i) text += vid_buf.data[i] == con_fontc;
    order.push_back(text ? "console drawn" : "no console");
}

// Expects an open console, since Con_OpenClose toggles. The single Con_Draw must bring con_apos to
// con_maxapos. A failed ASSERT here leaves the helper alone; the calling test goes on.
void HideConsole() {
    Con_SetConTime(0.0, 0.1);
    Con_OpenClose();
    Con_Draw();
    ASSERT_FLOAT_EQ(con_apos, static_cast<float>(con_maxapos));
}

TEST_F(LoopTest, TimesBeforeAndAfterFrames) {
    InitLoopSys(nullptr, nullptr);
    // The starting 1.0 is not part of the running total: globaltime begins at 0 and the sum below
    // holds frame times alone.
    EXPECT_DOUBLE_EQ(grapher::localtime, 1.0);
    EXPECT_DOUBLE_EQ(globaltime, 0.0);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        Loop_Frame();
        EXPECT_GT(grapher::localtime, 0.0);
        EXPECT_LT(grapher::localtime, 1.0);
        sum += grapher::localtime;
        EXPECT_DOUBLE_EQ(globaltime, sum);
    }
}

TEST_F(LoopTest, FrameWithoutHooksClearsAndPresents) {
    InitLoopSys(nullptr, nullptr);
    HideConsole();
    // A non-zero fill, so that zeros after the frame prove a clear and not a buffer that was empty
    // already.
    std::memset(vid_buf.data, 5, static_cast<std::size_t>(vid_buf.w * vid_buf.h));
    const std::uint64_t frames = vpc::FramesPresented();
    Loop_Frame();
    EXPECT_EQ(vpc::FramesPresented(), frames + 1);
    EXPECT_EQ(CountInRows(0, 200, 0), 320 * 200);
    const vpc::DisplayState d = vpc::Display();
    ASSERT_EQ(d.width, 320);
    int shown = 0;
    for (int i = 0; i < 320 * 200; ++i) shown += d.pixels[i] == 0;
    EXPECT_EQ(shown, 320 * 200) << "the cleared frame is on the screen";
}

TEST_F(LoopTest, HooksRunAroundTheConsole) {
    order.clear();
    InitLoopSys(FirstHook, LastHook);
    Con_SetnLines(1);
    Con_Print("some text");
    Loop_Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "clean", "last", "console drawn"}));
}

TEST_F(LoopTest, KeysGoToTheConsoleWhileItIsOpen) {
    InitLoopSys(nullptr, nullptr);
    // With the menu on as well, both could take Esc; reaching the menu would end the test process.
    menu_ison = 1;
    Type("abc");
    key_keytab[0x01] = 1;  // Esc: the console empties its line, the menu would end the program
    Loop_Frame();
    EXPECT_STREQ(con_str, "");
    EXPECT_EQ(key_keytab[0x01], 0);
}

TEST_F(LoopTest, NobodyReadsKeysWithConsoleClosedAndNoMenu) {
    InitLoopSys(nullptr, nullptr);
    HideConsole();
    menu_ison = 0;
    // The flag stays set through a frame in which nobody sweeps the table. Once menu_ison is 1,
    // the same waiting key is taken by the next frame.
    key_keytab[0x29] = 1;
    Loop_Frame();
    EXPECT_EQ(key_keytab[0x29], 1);
    EXPECT_EQ(con_ison, 0);
    menu_ison = 1;
    Loop_Frame();
    EXPECT_EQ(key_keytab[0x29], 0);
    EXPECT_EQ(con_ison, 1) << "the menu's sweep opened the console";
}

TEST_F(LoopTest, EscWithTheConsoleClosedEndsWithStatusZero) {
    InitLoopSys(nullptr, nullptr);
    HideConsole();
    menu_ison = 1;
    key_keytab[0x01] = 1;
    EXPECT_EXIT(Loop_Frame(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LoopTest, NoMenuMovingKeysChangeNothing) {
    Con_OpenClose();  // closed: the menu would have the keys
    for (int code : {0x1C, 0x48, 0x49, 0x4B, 0x4D, 0x50, 0x51, 0x1E, 0x3B}) {
        key_keytab[code] = 1;
        // 77 is a marker value: any write to con_key by the sweep would replace it.
        con_key = 77;
        Menu_GetKeyEvents();
        EXPECT_EQ(key_keytab[code], 0) << code;
        EXPECT_EQ(menu_streepos, 0) << code;
        EXPECT_EQ(con_ison, 0) << code;
        EXPECT_EQ(vid_prtscr, 0) << code;
        EXPECT_EQ(con_key, 77) << "the menu's sweep leaves con_key alone";
    }
    // The range includes numbers below and above the commands; MENU_BACK is left out because at
    // depth 0 it exits the process.
    for (int cmd = -1; cmd <= 6; ++cmd)
        if (cmd != MENU_BACK) Menu_Cmd(cmd);
    EXPECT_EQ(menu_streepos, 0);
}

TEST_F(LoopTest, NoMenuConsoleKeyAndF12OpenTheConsole) {
    struct Case {
        int code, prtscr;
    } cases[] = {{0x29, 0}, {0x58, 1}};
    for (const Case &c : cases) {
        Fresh();
        Con_OpenClose();
        key_keytab[c.code] = 1;
        Menu_GetKeyEvents();
        EXPECT_EQ(con_ison, 1) << c.code;
        EXPECT_EQ(con_closing, 0) << c.code;
        EXPECT_EQ(vid_prtscr, c.prtscr) << c.code;
        vid_prtscr = 0;
    }
}

TEST_F(LoopTest, MenuDrawsNothingWithoutAMenu) {
    ClearBuffer();
    Menu_Draw();
    EXPECT_EQ(CountInRows(0, 200, 0), 320 * 200);
}

TEST_F(LoopTest, NoMenuBackLeavesASubmenuAndEndsAtTheTop) {
    menu_streepos = 2;
    Menu_Cmd(MENU_BACK);
    EXPECT_EQ(menu_streepos, 1);
    Menu_Cmd(MENU_BACK);
    EXPECT_EQ(menu_streepos, 0);
    EXPECT_EXIT(Menu_Cmd(MENU_BACK), ::testing::ExitedWithCode(0), "");
    // The exit above happened in a child process, so here menu_streepos is still 0 and Esc has
    // nothing to leave but the program.
    key_keytab[0x01] = 1;
    EXPECT_EXIT(Menu_GetKeyEvents(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
