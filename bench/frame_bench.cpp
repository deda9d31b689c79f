// frame_bench.cpp -- whole frames of the program (clear, the plot of sin(x)*x, the console
// with its background, present; no retrace wait) in 320x200 and 1024x768, against the floor
// of one Expr_Comp per column plus clearing and copying the frame.
#include <benchmark/benchmark.h>

#include "bench/capture.h"
#include "bench/startup.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/loop.h"
#include "app/plot.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "gfx/bmp.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "sys/stub32.h"
#include "sys/timer.h"
#include "ui/console.h"
#include "ui/key.h"

using namespace grapher;

namespace {

// Times Loop_Frame in two video modes and, beside it, a hand-written loop doing only the
// unavoidable work on the same formula. Start brings the program up and looks up each mode's
// index; every benchmark then calls Use to switch mode before its timed loop, so neither relies on
// which ran before. main finally divides frame time by floor time and prints frames per second.
const char kLine[] = "sin(x)*x";

struct Mode {
    const char *name;
    int w, h;
    // Stays -1 when Start finds no mode of this size; Use then refuses it and the benchmark
    // reports an error instead of a time.
    int index = -1;
};
Mode modes[] = {{"320x200", 320, 200}, {"1024x768", 1024, 768}};

bool Start() {
    if (!benchsupport::StartProgram(kLine)) return false;
    for (Mode &m : modes)
        for (int i = 0; i < vid_nmodes; ++i)
            if (vid_modes[i].w == m.w && vid_modes[i].h == m.h) m.index = i;
    return true;
}

bool Use(const Mode &m) {
    if (m.index < 0 || Vid_SetMode(m.index) < 1) return false;
    // Must follow the mode switch, because shw derives hheight from the new buffer: 12.5 units at
    // 320x200, 15 at 1024x768.
    shw(20);
    return vid_buf.w == m.w;
}

void BM_Frame(benchmark::State &st, const Mode *m) {
    if (!Use(*m)) {
        st.SkipWithError("mode not available");
        return;
    }
    for (auto _ : st) Loop_Frame();
    st.SetItemsProcessed(st.iterations());
}

// What a frame cannot do without: clear, one compile-and-evaluate per column, the copy.
void BM_Floor(benchmark::State &st, const Mode *m) {
    if (!Use(*m)) {
        st.SkipWithError("mode not available");
        return;
    }
    const int W = vid_buf.w;
    const float xs = hwidth / static_cast<float>(W);
    for (auto _ : st) {
        std::memset(vid_buf.data, 0, static_cast<std::size_t>(vid_bsize));
        float sum = 0.0f;
        // Starts at -1 because fdrw also evaluates the sample just left of the screen: 320 columns
        // take 321 evaluations.
        for (int i = -1; i < W; ++i) {
            grapher::x.value = xs * static_cast<float>(i - W / 2);
            sum += Expr_Comp(kLine);
        }
        // Uses the sum, so the evaluations feeding it cannot be discarded.
        benchmark::DoNotOptimize(sum);
        _cpyd0(Vid_ScreenAddr(), vid_buf.data, static_cast<std::size_t>(vid_bsize));
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations());
}

using benchsupport::Capture;

}  // namespace

int main(int argc, char **argv) {
    if (!Start()) {
        std::fprintf(stderr, "frame_bench: the program did not start (is %s/c.cf built?)\n", GRAPHER_RUN_DIR);
        return 1;
    }
    // The benchmarks keep &m until they run, so m must be a reference into the global array, not a
    // copy local to the loop.
    for (const Mode &m : modes) {
        benchmark::RegisterBenchmark((std::string("frame/") + m.name).c_str(), BM_Frame, &m)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("floor/") + m.name).c_str(), BM_Floor, &m)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n");
    for (const Mode &m : modes) {
        // A benchmark that did not run reads as 0 here, and its ratio is left out.
        const double f = rep.ns[std::string("frame/") + m.name], fl = rep.ns[std::string("floor/") + m.name];
        if (f > 0 && fl > 0) std::printf("ratio %s %.3f\n", m.name, f / fl);
    }
    for (const Mode &m : modes) {
        // For example, 2000 microseconds a frame prints as 500 fps.
        const double f = rep.ns[std::string("frame/") + m.name];
        // The reporter's unit is microseconds here.
        if (f > 0) std::printf("fps %s %.0f\n", m.name, 1e6 / f);
    }
    return 0;
}
