// fresh_globals.h -- what the test and fuzz harnesses share: every program module's globals
// back at their start-up values (a new machine does not reset the program's own state),
// and archives built in memory.  No test framework needed.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/loop.h"
#include "app/main.h"
#include "app/plot.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "gfx/bmp.h"
#include "gfx/coltab.h"
#include "gfx/vid.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "sys/stub32.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/conprint.h"
#include "ui/key.h"
#include "ui/mcon.h"
#include "ui/menu.h"

namespace testsupport {

// Every module's reset: the program as it stands before main runs.  What the heaps held is
// forgotten with them, so call it with the heaps closed, before InitMem.
inline void ResetModules() {
    using namespace grapher;
    Stub32_ResetState();
    Mem_ResetState();
    CF_ResetState();
    Expr_ResetState();
    ONP_ResetState();
    Eval_ResetState();
    VR_ResetState();
    Time_ResetState();
    Key_ResetState();
    Loop_ResetState();
    Plot_ResetState();
    Vid_ResetState();
    ColTab_ResetState();
    Bmp_ResetState();
    ConPrint_ResetState();
    Con_ResetState();
    Menu_ResetState();
    MCon_ResetState();
    Main_ResetState();
}

// The state every harness starts from: the program before main runs, except that frames
// are presented without waiting for the retrace (a harness's frames are the program's work
// alone).
inline void ResetProgram() {
    ResetModules();
    grapher::vid_wait = 0;
}

inline void Le32(std::string &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An archive as the packer lays it: directory, then the entries back to back.
inline std::string MakeArchive(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::uint32_t head = 6;
    for (auto &e : entries) head += static_cast<std::uint32_t>(e.first.size()) + 5;
    std::string out = "CF";
    Le32(out, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t pos = head;
    for (auto &e : entries) {
        out += e.first;
        out.push_back('\0');
        Le32(out, pos);
        pos += static_cast<std::uint32_t>(e.second.size());
    }
    for (auto &e : entries) out += e.second;
    return out;
}

}  // namespace testsupport
