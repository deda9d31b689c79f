// plotter_fixture.h -- a fresh machine for each console, plot and loop test: the heaps, the
// name tables and registry, a palette, 320 x 200 mode 13h and an open, empty console.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/main.h"
#include "app/plot.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/mem.h"
#include "sys/stub32.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"
#include "tests/fresh_globals.h"

namespace plottest {

// A grey ramp as the palette: index i is (i/4, i/4, i/4), so nearest-colour picks are easy
// to predict and index 0 is black.
inline void GreyPalette() {
    using namespace grapher;
    if (!vid_pal) vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    for (int i = 0; i < 256; ++i) vid_pal[3 * i] = vid_pal[3 * i + 1] = vid_pal[3 * i + 2] = static_cast<std::uint8_t>(i / 4);
}

// "exit" as the program has it: the process ends with the argument.
inline grapher::word ExitCmd(const grapher::word *a) { std::exit(grapher::W_ToInt(a[0])); }
inline grapher::FVEntry exit_entry = {ExitCmd, 1, 0, 0.0f, 0};

// Start-up's own steps up to the first mode; the console is the tests' own (colour 200, all
// its lines, no background) and no built-in name is registered.
inline void Fresh(const vpc::Config &cfg = vpc::Config()) {
    using namespace grapher;
    CloseMem();
    vpc::Reset(cfg);
    testsupport::ResetProgram();
    _xstub32init();
    ASSERT_EQ(Main_InitMemory(), 1);
    ASSERT_EQ(Main_InitModules(), 1);
    GreyPalette();
    ASSERT_GE(Main_OpenVideo(), 1);
    ASSERT_EQ(vid_buf.w, 320);
    InitConsole(nullptr, 200, nullptr, nullptr, 0.5, 0.1);
    con_printexprv = 1;
    Key_Defaults();
}

// The scroll-back from oldest to newest held line.
inline std::vector<std::string> Lines() {
    using namespace grapher;
    std::vector<std::string> out;
    const int held = con_wsk < CON_NBUF ? con_wsk : CON_NBUF;
    for (int n = con_wsk - held; n < con_wsk; ++n) out.push_back(con_buf[n % CON_NBUF]);
    return out;
}
inline std::string Last() {
    using namespace grapher;
    return con_wsk > 0 ? std::string(con_buf[(con_wsk - 1) % CON_NBUF]) : std::string();
}

inline void Type(const char *s) {
    for (; *s; ++s) grapher::Con_WriteChar(static_cast<unsigned char>(*s));
}
inline void Enter(const char *s) {
    Type(s);
    grapher::Con_WriteChar(0x0A);
}

// Number of pixels of a colour in a band of rows of the back buffer.
inline int CountInRows(int y0, int y1, int colour) {
    using namespace grapher;
    int n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < vid_buf.h; ++y)
        for (int x = 0; x < vid_buf.w; ++x) n += vid_buf.data[y * vid_buf.w + x] == colour;
    return n;
}

inline void ClearBuffer() {
    std::memset(grapher::vid_buf.data, 0, static_cast<std::size_t>(grapher::vid_buf.w * grapher::vid_buf.h));
}

class PlotterTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override {
        grapher::CloseKeySys();
        grapher::CloseMem();
    }
};

}  // namespace plottest
