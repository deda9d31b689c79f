// main.cpp -- start-up in its fixed order, the built-in names and variables, and the exit
// handler that puts the machine back and prints the memory report.
#include "app/main.h"

#include <cstdio>
#include <cstdlib>

#include "app/loop.h"
#include "app/plot.h"
#include "expr/cfg.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "gfx/bmp.h"
#include "gfx/vid.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "sys/platform.h"
#include "sys/stub32.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"

namespace grapher {

// The single-precision 3.14, widened: what "$pi" reads (the constant pi is another thing).
static constexpr double kPiStart = static_cast<double>(3.14f);
double pi = kPiStart;
std::int32_t m2 = 0;   // dynamic heap taken by the built-in variables
std::int32_t mmm = 0;  // dynamic fill pointer when the start-up script had finished

static const char kArchive[] = "c.cf";
// The palette's source and the console's background, one picture in the archive.
static const char kBackground[] = "conbmp.bmp";
static_assert(MAIN_SHEAPSIZE + MAIN_DHEAPSIZE == 3 << 20, "the memory message says 3 MiB");

static word exit_f(const word *a) { std::exit(W_ToInt(a[0])); }
static FVEntry exitf = {exit_f, 1, 0, 0.0f, 0};

static int exitp_done = 0;

void exitp() {
    if (exitp_done) return;
    exitp_done = 1;
    SetVGAMode(3);
    CloseKeySys();
    CF_Close(&cf);
    // The report counts with the fill pointer as it stood when the heaps were given up.
    const std::int32_t used = m2 + mem_dmem - mmm;
    CloseMem();
    std::printf("%d,%x", used, static_cast<unsigned>(Plat_SegLimit(Plat_DataSel())));
    std::fflush(stdout);
}

void Main_RegisterCommands(FVEntry *exitEntry) {
    Expr_AddFV("exit", exitEntry);
    Expr_AddFV("x", &x);
    Expr_AddFV("w", &wf);
    Expr_AddFV("shw", &shwf);
    Expr_AddFV("txt", &txtf);
    Expr_AddFV("del", &delf);
    Expr_AddFV("prt", &prntf);
    Expr_AddFV("y2", &sy2f);
}

void Main_RegisterVariables() {
    // The buffer's size and the heaps' fill pointers belong to their owners: the registry
    // shows them but refuses writes.
    const std::int32_t before = mem_dmem;
    VR_New("scrwidth", VR_INT | VR_RDONLY, &vid_buf.w);
    VR_New("scrheight", VR_INT | VR_RDONLY, &vid_buf.h);
    VR_New("time", VR_DOUBLE, &globaltime);
    VR_New("pi", VR_DOUBLE, &pi);
    VR_New("hwidth", VR_FLOAT, &hwidth);
    VR_New("smem", VR_INT | VR_RDONLY, &mem_smem);
    VR_New("dmem", VR_INT | VR_RDONLY, &mem_dmem);
    m2 = mem_dmem - before;
}

void Main_RegisterBuiltins(FVEntry *exitEntry) {
    Main_RegisterCommands(exitEntry);
    Main_RegisterVariables();
}

int Main_InitMemory() { return InitMem(MAIN_SHEAPSIZE, MAIN_DHEAPSIZE); }

int Main_InitModules() {
    const int names = InitExpr();
    const int registry = InitVR();
    InitTime();
    const int keys = InitKeySys();
    InitLoopSys(fdrw, drw);
    return names == 1 && registry == 1 && keys == 1;
}

void Main_PreparePalette() {
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>(63 - (vid_pal[i] & 63));
    vid_pal[0] = vid_pal[1] = vid_pal[2] = 63;  // a cleared back buffer is white
}

void Main_PickColours() {
    c1 = static_cast<std::uint8_t>(Vid_FindRGB(0, 0, 0));
    c2 = static_cast<std::uint8_t>(Vid_FindRGB(128, 128, 128));
    c3 = static_cast<std::uint8_t>(Vid_FindRGB(32, 32, 32));
}

void Main_OpenConsole(CFArchive *archive, const char *background) {
    InitConsole(nullptr, Vid_FindRGB(255, 255, 255), archive, background, 0.5, 0.1);
    // Without its background the console's white text stands on the white plot: the loader
    // is silent, so say it here, once, the way the archive's trouble is said.
    if (background && !con_bsurf) {
        char where[1024];
        Plat_FilePath(kArchive, where, sizeof where);
        std::fprintf(stderr,
                     "grapher: %s: %s could not be used as the console background "
                     "(an uncompressed 8-bit BMP is needed)\n",
                     where, background);
    }
    Con_SetnLines(1);
}

int Main_OpenVideo() {
    InitVid();
    return Vid_SetMode(0);
}

void Main_ReadExcerpt(CFArchive *archive) {
    CF_Read(archive, txt, 10, 100, "../a2.cfg");
    txt[PLOT_TXTSIZE - 1] = 0;
}

void Main_GoLive() {
    con_printexprv = 1;
    mmm = mem_dmem;
    shw(20);
}

int main() {
    _xstub32init();
    // Anything the handler reaches is made before it is registered, so on the exit path it
    // runs while all of it still exists.
    (void)Plat_SegLimit(Plat_DataSel());
    std::atexit(exitp);
    // Read only to word the message below: without its heaps nothing loads, archive or not.
    const int memory = Main_InitMemory();
    const int loaded = CF_Load(&cf, kArchive);
    Main_InitModules();
    Main_RegisterBuiltins(&exitf);

    if (!Vid_LoadPalFromBMP(&cf, kBackground)) {
        // The archive named by the path it was taken from, or looked for at.
        char where[1024];
        Plat_FilePath(kArchive, where, sizeof where);
        if (memory != 1)
            std::fprintf(stderr,
                         "grapher: cannot get the program's memory (3 MiB for its two heaps)\n");
        else
            std::fprintf(stderr, "grapher: %s: %s\n", where,
                         loaded == 1 ? "no usable conbmp.bmp palette in the resource archive"
                                     : "cannot open the resource archive (missing or broken)");
        return 1;
    }

    Main_PreparePalette();
    Main_PickColours();
    Main_OpenConsole(&cf, kBackground);
    Main_OpenVideo();
    Main_ReadExcerpt(&cf);
    if (!CF_Close(&cf)) std::exit(0);
    Cfg_Exec("a.cfg");
    Main_GoLive();
    Loop_Entry();
}

void Main_ResetState() {
    pi = kPiStart;
    m2 = 0;
    mmm = 0;
    exitp_done = 0;
}

}  // namespace grapher
