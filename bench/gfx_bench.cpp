// gfx_bench.cpp -- the per-frame graphics work (console background blit, a screen of 8x8
// console lines, presenting the frame) measured against memcpy of the same bytes in the
// same run.  Ends with one line per case: "ratio <case> <time / memcpy time>".
#include <benchmark/benchmark.h>

#include "bench/capture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/main.h"
#include "gfx/blit.h"
#include "gfx/text8x8.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/mem.h"

using namespace grapher;

namespace {

struct Pic {
    std::vector<std::uint8_t> px;
    Surface s;
    Pic(int w, int h) : px(static_cast<std::size_t>(w) * h) {
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 31 + i / 97);
        s.w = w;
        s.h = h;
        s.data = px.data();
    }
};

void Memcpy(benchmark::State &st) {
    const std::size_t n = static_cast<std::size_t>(st.range(0)) * st.range(1);
    std::vector<std::uint8_t> a(n, 1), b(n, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(n));
}

// The console background: a 320x200 picture stretched over the screen.
void ScaledBlit(benchmark::State &st) {
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    Pic src(320, 200), dst(w, h);
    Rect a{0, 0, 320, 200}, b{0, 0, w, h};
    for (auto _ : st) {
        benchmark::DoNotOptimize(DrawSurface8S(&a, &b, &src.s, &dst.s));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(w) * h);
}

void PlainBlit(benchmark::State &st) {
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    Pic src(w, h), dst(w, h);
    Rect a{0, 0, w, h};
    for (auto _ : st) {
        benchmark::DoNotOptimize(DrawSurface8(&a, &a, &src.s, &dst.s));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(w) * h);
}

// A full screen of console lines: every row of 8 pixels holds a line across the width.
void Text8x8(benchmark::State &st) {
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    Pic dst(w, h);
    std::string line;
    for (int i = 0; i < w / 8; ++i) line.push_back(static_cast<char>('!' + i % 90));
    for (auto _ : st) {
        for (int y = 0; y + 8 <= h; y += 8) Surf_Print8X8(0, y, 15, biosfont, &dst.s, line.c_str());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(w) * h);
}

// Vid_Swap with the retrace wait off: the frame copied through the door into video memory.
void Swap(benchmark::State &st) {
    const int w = static_cast<int>(st.range(0)), h = static_cast<int>(st.range(1));
    CloseMem();
    vpc::Config cfg;
    cfg.modes = {vpc::VesaMode{0x105, 1024, 768, 8, true}};
    vpc::Reset(cfg);
    Main_InitMemory();
    vid_buf = Surface{};
    vid_pal = nullptr;
    InitVid();
    int n = 0;
    for (int i = 0; i < vid_nmodes; ++i)
        if (vid_modes[i].w == w && vid_modes[i].h == h) n = i;
    if (Vid_SetMode(n) == 0 || vid_buf.w != w) {
        st.SkipWithError("mode not available");
        return;
    }
    vid_wait = 0;
    std::memset(vid_buf.data, 7, static_cast<std::size_t>(vid_bsize));
    for (auto _ : st) Vid_Swap();
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(vid_bsize));
}

BENCHMARK(Memcpy)->Args({320, 200})->Args({1024, 768});
BENCHMARK(ScaledBlit)->Args({320, 200})->Args({1024, 768});
BENCHMARK(PlainBlit)->Args({320, 200})->Args({1024, 768});
BENCHMARK(Text8x8)->Args({320, 200})->Args({1024, 768});
BENCHMARK(Swap)->Args({320, 200})->Args({1024, 768});

using benchsupport::Capture;

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n");  // the console reporter leaves a colour reset pending on the line
    const benchsupport::RatioPair pairs[] = {
        {"scaled_blit_320x200", "ScaledBlit/320/200", "Memcpy/320/200"},
        {"scaled_blit_1024x768", "ScaledBlit/1024/768", "Memcpy/1024/768"},
        {"plain_blit_320x200", "PlainBlit/320/200", "Memcpy/320/200"},
        {"plain_blit_1024x768", "PlainBlit/1024/768", "Memcpy/1024/768"},
        {"text8x8_320x200", "Text8x8/320/200", "Memcpy/320/200"},
        {"text8x8_1024x768", "Text8x8/1024/768", "Memcpy/1024/768"},
        {"vid_swap_320x200", "Swap/320/200", "Memcpy/320/200"},
        {"vid_swap_1024x768", "Swap/1024/768", "Memcpy/1024/768"},
    };
    benchsupport::PrintRatios(rep, pairs);
    benchmark::Shutdown();
    return 0;
}
