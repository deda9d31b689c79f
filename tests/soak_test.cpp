// soak_test.cpp -- long runs of the whole program: the frame loop driven in-process by a
// stream of key presses, and the real grapher binary on a key script, both typing, entering,
// deleting and recalling lines, opening and closing the console and switching video modes.
// After every mode cycle the dynamic heap must be back where it started.  Frames per run:
// GRAPHER_SOAK_FRAMES (default 3000; scripts/soak.sh runs 100000).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/main.h"
#include "app/plot.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/mem.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"
#include "tests/fresh_globals.h"

namespace fs = std::filesystem;

namespace {

long SoakFrames() {
    const char *e = std::getenv("GRAPHER_SOAK_FRAMES");
    const long n = e ? std::strtol(e, nullptr, 10) : 0;
    return n > 0 ? n : 3000;
}

// ---- the in-process run ----------------------------------------------------------------

// Scan code set 1, US layout: make codes of the keys the session presses.
std::map<char, int> UsScanCodes() {
    std::map<char, int> m;
    const struct {
        const char *keys;
        int first;
    } rows[] = {{"1234567890-=", 0x02}, {"qwertyuiop[]", 0x10}, {"asdfghjkl;'`", 0x1E}, {"\\zxcvbnm,./", 0x2B}};
    for (const auto &r : rows)
        for (int i = 0; r.keys[i]; ++i) m[r.keys[i]] = r.first + i;
    m[' '] = 0x39;
    return m;
}

// One frame's worth of key bytes; a press is released in the next frame, as the host does.
class KeyFeed {
public:
    void Press(int code, bool grey = false, bool shift = false) {
        std::vector<std::uint8_t> down, up;
        if (shift) down.push_back(0x2A);
        if (grey) down.push_back(0xE0);
        down.push_back(static_cast<std::uint8_t>(code));
        if (grey) up.push_back(0xE0);
        up.push_back(static_cast<std::uint8_t>(code | 0x80));
        if (shift) up.push_back(0xAA);
        frames_.push_back(down);
        frames_.push_back(up);
    }
    void Type(const std::string &s) {
        static const std::map<char, int> scan = UsScanCodes();
        static const std::string shifted = "!@#$%^&*()_+:\"~<>?|", base = "1234567890-=;'`,./\\";
        for (char c : s) {
            const std::size_t k = shifted.find(c);
            if (k != std::string::npos) Press(scan.at(base[k]), false, true);
            else Press(scan.at(c));
        }
    }
    void Wait(int n) {
        for (int i = 0; i < n; ++i) frames_.push_back({});
    }
    bool Empty() const { return frames_.empty(); }
    // Queues the next frame's bytes; the frame's presentation delivers them.
    void Feed() {
        if (frames_.empty()) return;
        for (std::uint8_t b : frames_.front()) vpc::QueueScan(b);
        frames_.pop_front();
    }

private:
    std::deque<std::vector<std::uint8_t>> frames_;
};

enum { kEsc = 0x01, kConsole = 0x29, kEnter = 0x1C, kBcksp = 0x0E, kUp = 0x48, kHome = 0x47, kEnd = 0x4F };

// "exit" ends the process as the program's own entry does (ExitInsideLoop then fails the run).
grapher::word SoakExit(const grapher::word *a) { std::exit(grapher::W_ToInt(a[0])); }
grapher::FVEntry soak_exit = {SoakExit, 1, 0, 0.0f, 0};

// The program as start-up leaves it, by start-up's own steps (without the archive: a grey
// ramp stands in for its palette, and a.cfg is not run).
void BootProgram() {
    using namespace grapher;
    CloseKeySys();
    CloseMem();
    vpc::Reset();
    testsupport::ResetProgram();
    ASSERT_EQ(Main_InitMemory(), 1);
    ASSERT_EQ(Main_InitModules(), 1);
    Main_RegisterBuiltins(&soak_exit);
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    ASSERT_NE(vid_pal, nullptr);
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>((i / 3) / 4);
    Main_PreparePalette();
    Main_PickColours();
    Main_OpenConsole(nullptr, nullptr);
    ASSERT_GE(Main_OpenVideo(), 1);
    ASSERT_GE(vid_nmodes, 2) << "the default card lists VESA modes";
    Main_GoLive();
}

// One session, the console open as start-up leaves it: lines typed, entered, edited and recalled, a mode switch
// there and back, the console closed.
void QueueCycle(KeyFeed &k, int mode) {
    k.Type("sin(x)*3");
    k.Press(kEnter);  // entered; the plot recalls it into the edit line
    k.Press(kEsc);
    k.Type("x^2-1");
    for (int i = 0; i < 3; ++i) k.Press(kBcksp);
    k.Press(kUp, true);  // the last line again
    k.Press(kHome, true);
    k.Press(kEnd, true);
    k.Press(kBcksp);
    k.Type("+2");
    k.Press(kEnter);
    k.Press(kEsc);
    k.Type("setvidmode(" + std::to_string(mode) + ")");
    k.Press(kEnter);
    k.Wait(3);
    k.Press(kEsc);
    k.Type("setvidmode(0)");
    k.Press(kEnter);
    k.Wait(3);
    k.Press(kEsc);
    k.Press(kConsole);
    k.Wait(40);  // the panel slides up
    k.Press(kConsole);
    k.Wait(40);  // and down again
}

// The program may end itself through exit (Esc with the console closed, the exit command);
// inside the loop that is a failure, never the quiet status 0 it would give.
bool in_loop = false;
void ExitInsideLoop() {
    if (!in_loop) return;
    std::fputs("soak: the program exited inside the frame loop\n", stderr);
    std::_Exit(1);
}

TEST(Soak, FrameLoopKeepsTheHeapAcrossModeCycles) {
    using namespace grapher;
    BootProgram();
    if (HasFatalFailure()) return;
    const long frames = SoakFrames();
    const std::int32_t dmem0 = mem_dmem, smem0 = mem_smem, entries0 = mem_wsk;
    std::atexit(ExitInsideLoop);
    ASSERT_EQ(con_ison, 1) << "start-up leaves the console open";
    KeyFeed keys;
    long frame = 0;
    in_loop = true;
    int cycles = 0, switched = 0;
    while (frame < frames) {
        // Modes 1 .. n-1 in turn: every VESA mode the card lists is set and left again.
        const int mode = 1 + cycles % (vid_nmodes - 1);
        QueueCycle(keys, mode);
        bool sawMode = false;
        while (!keys.Empty() && frame < frames) {
            keys.Feed();
            Loop_Frame();
            ++frame;
            if (vid_modenum == mode) sawMode = true;
            ASSERT_GE(con_strlen, 0);
            ASSERT_LE(con_strlen, CON_MAXLINE);
        }
        if (!keys.Empty()) break;  // the run ended inside a cycle
        in_loop = false;
        ++cycles;
        switched += sawMode;
        ASSERT_EQ(vid_modenum, 0) << "cycle " << cycles;
        ASSERT_EQ(vid_buf.w, 320);
        // Back in the first mode with the console closed: the heap is where it started.
        ASSERT_EQ(mem_dmem, dmem0) << "dynamic heap after cycle " << cycles;
        ASSERT_EQ(mem_wsk, entries0) << "heap entries after cycle " << cycles;
        ASSERT_EQ(mem_smem, smem0) << "static heap after cycle " << cycles;
        ASSERT_EQ(con_ison, 1);
        in_loop = true;
    }
    in_loop = false;
    EXPECT_GE(cycles, 1) << "a run of " << frames << " frames holds at least one whole cycle";
    EXPECT_EQ(switched, cycles) << "every cycle reached its mode";
    // Every history line is one that was entered: a typed command, or a recalled one whose
    // last character gave way to "+2".
    auto entered = [](const std::string &e) {
        return e == "sin(x)*3" || (e.rfind("setvidmode(", 0) == 0 && e.back() == ')');
    };
    int edited = 0;
    for (int i = 0; i < CON_NHIST; ++i) {
        const std::string e = con_editbuf[i];
        if (e.empty() || entered(e)) continue;
        ASSERT_GE(e.size(), 3u) << e;
        ASSERT_EQ(e.substr(e.size() - 2), "+2") << e;
        const std::string stem = e.substr(0, e.size() - 2);
        ASSERT_TRUE(stem == "sin(x)*" || stem.rfind("setvidmode(", 0) == 0) << e;
        ++edited;
    }
    EXPECT_GE(edited, 1) << "an edited recall reached the history";
    CloseKeySys();
    CloseMem();
}

// ---- the real binary ---------------------------------------------------------------------

std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

RunResult RunGrapher(const std::string &script, long maxFrames) {
    RunResult r;
    char tmpl[] = "/tmp/grapher-soak-XXXXXX";
    const char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    if (!d) return r;
    const fs::path dir = d, run = GRAPHER_RUN_DIR;
    for (const char *f : {"c.cf", "a.cfg", "a2.cfg"}) fs::copy_file(run / f, dir / f);
    std::ofstream(dir / "keys.txt") << script;
    // The sanitizer build's leak check runs at exit; the system's display libraries are
    // not ours to fix, so their reports are suppressed.
    const std::string cmd = "cd '" + dir.string() + "' && LSAN_OPTIONS=suppressions='" GRAPHER_SOURCE_DIR
                            "/tests/soak_lsan.supp':print_suppressions=0 '" + std::string(GRAPHER_BIN_DIR) +
                            "/grapher' --headless --keys keys.txt --max-frames " + std::to_string(maxFrames) +
                            " >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir / "out.txt");
    r.err = Slurp(dir / "err.txt");
    fs::remove_all(dir);
    return r;
}

std::string ScriptCycle(int mode) {
    return "type sin(x)*3\nkey enter\nkey esc\ntype x^2-1\nkey bcksp\nkey bcksp\nkey bcksp\n"
           "key up\nkey home\nkey end\nkey bcksp\ntype +2\nkey enter\nkey esc\n"
           "type setvidmode(" + std::to_string(mode) + ")\nkey enter\nwait 3\nkey esc\n"
           "type setvidmode(0)\nkey enter\nwait 3\nkey esc\n"
           "type con_printfl(\"%d\",$dmem)\nkey enter\nkey esc\nkey ~\nwait 40\nkey ~\nwait 40\n";
}

// The exit report's first number counts the dynamic heap taken since start-up (plus the
// built-in variables), so a run that leaves every mode it entered reports what an idle run
// reports.  Under the sanitizer build the leak check must also stay quiet.
TEST(Soak, HeadlessBinaryEndsWithTheHeapItStartedWith) {
    const long frames = SoakFrames();
    const RunResult idle = RunGrapher("wait 10\n", 200);
    ASSERT_EQ(idle.status, 124) << idle.err;
    std::smatch m;
    const std::regex report("^(-?[0-9]+),([0-9a-f]+)$");
    ASSERT_TRUE(std::regex_match(idle.out, m, report)) << idle.out;
    const std::string idleUsed = m[1];

    // About 270 frames a cycle, modes 1-4 in turn; the script ends on a cycle boundary and
    // the program idles from there to the frame cap.
    const long cycles = frames / 270 > 0 ? frames / 270 : 1;
    std::string script;
    for (long c = 0; c < cycles; ++c) script += ScriptCycle(1 + static_cast<int>(c % 4));
    const RunResult soak = RunGrapher(script, frames + 400);
    EXPECT_EQ(soak.status, 124) << soak.err.substr(0, 2000);
    EXPECT_EQ(soak.err.find("LeakSanitizer"), std::string::npos) << soak.err.substr(0, 2000);
    EXPECT_EQ(soak.err.find("ERROR"), std::string::npos) << soak.err.substr(0, 2000);
    ASSERT_TRUE(std::regex_match(soak.out, m, report)) << soak.out;
    EXPECT_EQ(std::string(m[1]), idleUsed) << "dynamic heap at exit after " << cycles << " mode cycles";
}

}  // namespace
