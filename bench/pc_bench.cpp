// pc_bench.cpp -- the virtual PC's hot paths (frame copies into the frame buffer and the
// banked window, single-byte accesses, the tick-count read) against plain host memory in the
// same run.  Ends with one line per case: "ratio <case> <time / floor time>".
#include <benchmark/benchmark.h>

#include "bench/capture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sys/platform.h"

using namespace grapher;

namespace {

constexpr std::size_t kFrame = 1024 * 768;
constexpr std::size_t kBanked = 640 * 480;

std::uint32_t LinearFrameBuffer() {
    vpc::Reset();
    RealRegs r{};
    r.eax = 0x4F02;
    r.ebx = 0x4105;
    Plat_RealInt(0x10, &r);
    std::uint32_t lin = 0;
    Plat_MapPhysical(vpc::CurrentConfig().lfbPhys, kFrame, &lin);
    return lin;
}

// Source and destination are kept apart by more than a page offset, so the floor does not
// pay for 4 KiB aliasing that the machine's own buffers do not have.
void Memcpy(benchmark::State &st) {
    const std::size_t n = static_cast<std::size_t>(st.range(0));
    std::vector<std::uint8_t> a(n, 1), b(n + 4096, 2);
    for (auto _ : st) {
        std::memcpy(b.data() + 2048, a.data(), n);
        benchmark::ClobberMemory();
    }
}

void CopyToFrameBuffer(benchmark::State &st) {
    std::uint32_t lin = LinearFrameBuffer();
    std::vector<std::uint8_t> a(kFrame, 3);
    for (auto _ : st) {
        Plat_CopyTo(lin, a.data(), a.size());
        benchmark::ClobberMemory();
    }
}

// Five banks through the 64 KiB window, as a banked mode is presented.
void CopyToWindow(benchmark::State &st) {
    vpc::Reset();
    RealRegs r{};
    r.eax = 0x4F02;
    r.ebx = 0x0101;
    Plat_RealInt(0x10, &r);
    std::vector<std::uint8_t> a(kBanked, 4);
    for (auto _ : st) {
        for (std::size_t off = 0; off < a.size(); off += 65536) {
            RealRegs w{};
            w.eax = 0x4F05;
            w.edx = static_cast<std::uint32_t>(off / 65536);
            Plat_RealInt(0x10, &w);
            std::size_t n = a.size() - off < 65536 ? a.size() - off : 65536;
            Plat_CopyTo(0xA0000, a.data() + off, n);
        }
        benchmark::ClobberMemory();
    }
}

// The peer of a door access: the same read and write of a host array through functions
// that are not inlined, as the door's are not.
std::uint8_t g_plain[64000];
__attribute__((noinline)) std::uint8_t PlainRead8(std::uint32_t i) { return g_plain[i]; }
__attribute__((noinline)) void PlainWrite8(std::uint32_t i, std::uint8_t v) { g_plain[i] = v; }

void ByteLoop(benchmark::State &st) {
    for (auto _ : st) {
        for (std::uint32_t i = 0; i < 64000; ++i) PlainWrite8(i, static_cast<std::uint8_t>(PlainRead8(i) + 1));
        benchmark::ClobberMemory();
    }
}

void DoorByteLoop(benchmark::State &st) {
    vpc::Reset();
    RealRegs r{};
    r.eax = 0x0013;
    Plat_RealInt(0x10, &r);
    for (auto _ : st) {
        for (std::uint32_t i = 0; i < 64000; ++i)
            Plat_Write8(0xA0000 + i, static_cast<std::uint8_t>(Plat_Read8(0xA0000 + i) + 1));
        benchmark::ClobberMemory();
    }
}

void PlainRead32(benchmark::State &st) {
    vpc::Reset();
    for (auto _ : st) benchmark::DoNotOptimize(Plat_Read32(0x500));
}

void TickRead32(benchmark::State &st) {
    vpc::Reset();
    for (auto _ : st) benchmark::DoNotOptimize(Plat_Read32(0x46C));
}

BENCHMARK(Memcpy)->Arg(kFrame)->Arg(kBanked);
BENCHMARK(CopyToFrameBuffer);
BENCHMARK(CopyToWindow);
BENCHMARK(ByteLoop);
BENCHMARK(DoorByteLoop);
BENCHMARK(PlainRead32);
BENCHMARK(TickRead32);

using benchsupport::Capture;

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n");
    const benchsupport::RatioPair pairs[] = {
        {"copy_to_frame_buffer_1024x768", "CopyToFrameBuffer", "Memcpy/786432"},
        {"copy_to_window_640x480", "CopyToWindow", "Memcpy/307200"},
        {"door_bytes_64000", "DoorByteLoop", "ByteLoop"},
        {"tick_read", "TickRead32", "PlainRead32"},
    };
    benchsupport::PrintRatios(rep, pairs);
    benchmark::Shutdown();
    return 0;
}
