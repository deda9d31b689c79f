// reset_test.cpp -- every module's reset against the values this process started with: the
// bytes of each program global are taken before main runs, then spoiled, or changed by a real
// start-up and frames, and the resets must give the very same bytes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expr/stdlib.h"
#include "gfx/text8x8.h"
#include "pc/machine.h"
#include "tests/fresh_globals.h"

// main's own globals: defined with external linkage in app/main.cpp, declared by no header
// (nothing else in the program uses them).
namespace grapher {
extern double pi;
extern std::int32_t m2, mmm;
}  // namespace grapher

using namespace grapher;

namespace {

// One global: where it is, how big, and whether the program ever writes it (the tables it
// only reads are not reset, so they must simply never change).
struct Global {
    const char *name;
    const volatile void *addr;
    std::size_t size;
    bool written;
};

#define G(v) Global{#v, &(v), sizeof(v), true}
#define RO(v) Global{#v, &(v), sizeof(v), false}
// A table declared without its size, and the count of its rows.
#define RO_ROWS(v, n) Global{#v, (v), sizeof(v[0]) * static_cast<std::size_t>(n), false}

const std::vector<Global> &Globals() {
    static const std::vector<Global> all = {
        // app/
        G(loop_firstextraproc), G(loop_lastextraproc), G(loop_time), G(grapher::localtime), G(globaltime),
        G(pi), G(m2), G(mmm),
        G(hwidth), G(hheight), G(grapher::x), G(comp), G(isy2), G(c1), G(c2), G(c3), G(txt),
        RO(wf), RO(shwf), RO(txtf), RO(delf), RO(prntf), RO(sy2f),
        // expr/
        G(expr_fv), RO(expr_operands), G(expr_error), G(expr_strbuf), G(vr_tab), RO_ROWS(stdf, stdf_nrows),
        // gfx/
        G(vid_modes), G(vid_nmodes), G(vid_modenum), G(vid_buf), G(vid_surf), G(vid_bsize), G(vid_lfb),
        G(vid_isvga), G(vid_gran), G(vid_wait), G(vid_prtscr), G(vid_pal),
        G(FADE8Tab), G(FADE8TabShift), G(FADE8TabSize), G(TRANSP8Tab), G(TRANSP8TabShift), G(TRANSP8TabSize),
        G(vid_scrshootn), RO(biosfont),
        // ui/
        G(con_buf), G(con_wsk),
        G(con_lastline), G(con_lines), G(con_str), G(con_strlen), G(con_cursorpos), G(con_edshf),
        G(con_editbuf), G(con_edwsk), G(con_edline), G(con_ison), G(con_closing), G(con_apos),
        G(con_maxapos), G(con_openclosetm), G(con_cursortime), G(con_cursortimer), G(con_cursoron),
        G(con_font), G(con_fontc), G(con_bsurf), G(con_key), G(con_printexprv), RO_ROWS(con_lib, con_lib_nrows),
        G(key_keytab), G(key_scantokeytab), G(key_scantokeytab_save), G(key_isshiftp), G(oldint09vec),
        G(MCON_CUR_X), G(MCON_CUR_Y), G(MCON_TEXT_ATTR),
        G(menu_stab), G(menu_nsections), G(menu_width), G(menu_barsurf), G(menu_barwsk), G(menu_barpw),
        G(menu_barwidth), G(menu_ons), G(menu_offs), G(menu_loaded),
        G(menu_stree), G(menu_streepos), G(menu_ison), G(menu_x), G(menu_font_std), G(menu_font_h),
        G(menu_font_alt), G(menu_fontcolor_std), G(menu_fontcolor_h), G(menu_fontcolor_hidden),
        G(menu_fontcolor_alt),
        // sys/
        G(cf),
        G(mem_initialized), G(mem_sheapwsk), G(mem_sheaptop), G(mem_dheapwsk), G(mem_dheaptop), G(mem_buf),
        G(mem_wsk), G(mem_smem), G(mem_dmem),
        G(stub32zerosel), RO(stub32zerodesc), G(cpu_name), G(cpu_ver), G(cpu_brand), G(cpu_feat),
        G(cpu_efeat), G(prc_parlist),
        G(Time_Get), G(cpu_tsc_freq), G(float_time_temp), RO(float_time),
    };
    return all;
}

#undef G
#undef RO
#undef RO_ROWS

std::string Bytes(const Global &g) {
    return std::string(static_cast<const char *>(const_cast<const void *>(g.addr)), g.size);
}

// Taken while this file's globals are initialised, before main: every program global is
// constant-initialised, so these are the values the program starts with.
const std::vector<std::string> kAtStart = [] {
    std::vector<std::string> v;
    for (const Global &g : Globals()) v.push_back(Bytes(g));
    return v;
}();

// The globals whose bytes differ from the start, by name.
std::vector<std::string> Changed() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < Globals().size(); ++i)
        if (Bytes(Globals()[i]) != kAtStart[i]) out.push_back(Globals()[i].name);
    return out;
}

grapher::word NoExit(const grapher::word *) { return grapher::W_Int(0); }
grapher::FVEntry no_exit = {NoExit, 1, 0, 0.0f, 0};

TEST(ModuleReset, SpoiledGlobalsComeBackByteForByte) {
    for (const Global &g : Globals())
        if (g.written) std::memset(const_cast<void *>(const_cast<const void *>(g.addr)), 0xA5, g.size);
    ASSERT_FALSE(Changed().empty());
    testsupport::ResetModules();
    EXPECT_EQ(Changed(), std::vector<std::string>{});
}

// Start-up's own steps, frames with keys, a menu-less Esc kept out, mode changes, then the
// program put away: the resets leave no trace of any of it, and the read-only tables are as
// they were.
TEST(ModuleReset, AStartedAndUsedProgramComesBackToItsStart) {
    CloseKeySys();
    CloseMem();
    vpc::Reset();
    testsupport::ResetModules();
    _xstub32init();
    ASSERT_EQ(Main_InitMemory(), 1);
    ASSERT_EQ(Main_InitModules(), 1);
    Main_RegisterBuiltins(&no_exit);
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    ASSERT_NE(vid_pal, nullptr);
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>((i * 7) & 63);
    Main_PreparePalette();
    Main_PickColours();
    Main_OpenConsole(nullptr, nullptr);
    ASSERT_GE(Main_OpenVideo(), 1);
    Main_GoLive();
    vid_wait = 0;
    ASSERT_EQ(Vid_InitFadeTab(4), 1);
    for (const char *line : {"sin(x)*x", "y2(1)", "setvidmode(1)", "$hwidth=5", "setvidmode(0)", "txt"}) {
        for (const char *c = line; *c; ++c) Con_WriteChar(static_cast<unsigned char>(*c));
        Con_WriteChar(0x0A);
        for (int f = 0; f < 3; ++f) Loop_Frame();
    }
    vpc::QueueScan(0x29);  // the console key: the panel starts to close
    vpc::QueueScan(0xA9);
    for (int f = 0; f < 5; ++f) Loop_Frame();
    MGotoXY(3, 4);
    EXPECT_GT(Changed().size(), 30u) << "the run changed the program's state";
    CloseKeySys();
    CloseMem();
    testsupport::ResetModules();
    EXPECT_EQ(Changed(), std::vector<std::string>{});
}

// What harnesses start from differs from the program's start in one documented way only.
TEST(ModuleReset, HarnessesPresentWithoutTheRetraceWait) {
    testsupport::ResetProgram();
    EXPECT_EQ(Changed(), std::vector<std::string>{"vid_wait"});
    EXPECT_EQ(vid_wait, 0);
    testsupport::ResetModules();
    EXPECT_EQ(vid_wait, 1);
}

}  // namespace
