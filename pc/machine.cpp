// machine.cpp -- building and resetting the virtual PC, its clock, the BIOS tick, the
// display it shows and the frame hand-over to the front end.
#include "pc/machine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/state.h"

namespace vpc {

Machine M;

namespace {

constexpr std::uint64_t kNsPerSecond = 1000000000ull;
constexpr std::uint64_t kReadStepNs = 1000;  // one read on the virtual clock
constexpr std::uint32_t kMinVideoMem = 256u << 10;
constexpr std::uint32_t kMaxVideoMem = 256u << 20;

// A stop asked for from outside (a signal handler writes it, so it lives outside M, which
// Reset rebuilds) and what the last Reset could not get.
volatile std::sig_atomic_t g_stopCode = 0;
bool g_stopPending = false;
const char *g_shortage = nullptr;
char g_shortageText[48];

// A default for every vector the machine never raises: returns at once.
void HostIret() {}

// BIOS ticks in ns nanoseconds, floor(ns * PIT_HZ / (PIT_TICK_DIVISOR * 1e9)), without
// overflow: the whole seconds and the rest are scaled apart (the integer part cannot move a
// tick edge).
std::uint64_t TotalTicks(std::uint64_t ns) {
    std::uint64_t s = ns / kNsPerSecond, rem = ns % kNsPerSecond;
    std::uint64_t pit = s * PIT_HZ + rem * PIT_HZ / kNsPerSecond;
    return pit / PIT_TICK_DIVISOR;
}

// The first clock time (ns) at which `ticks` whole ticks have passed, the inverse of
// TotalTicks: ceil(ticks * PIT_TICK_DIVISOR * 1e9 / PIT_HZ), the PIT count split into whole
// seconds of it and the rest, so nothing overflows.
std::uint64_t TickStart(std::uint64_t ticks) {
    const std::uint64_t pit = ticks * PIT_TICK_DIVISOR, q = pit / PIT_HZ, r = pit % PIT_HZ;
    return q * kNsPerSecond + (r * kNsPerSecond + PIT_HZ - 1) / PIT_HZ;
}

void SetupBda() {
    std::uint8_t *b = M.conv + BDA_BASE;
    PutLe16(b + BDA_EQUIPMENT, 0x0022);  // maths coprocessor, 80x25 colour
    PutLe16(b + BDA_MEMORY_KIB, 640);
    PutLe16(b + BDA_KBD_HEAD, BDA_KBD_RING);
    PutLe16(b + BDA_KBD_TAIL, BDA_KBD_RING);
    PutLe16(b + BDA_KBD_START, BDA_KBD_RING);
    PutLe16(b + BDA_KBD_END, BDA_KBD_RING_END);
    PutLe16(b + BDA_CRTC_PORT, PORT_CRTC_INDEX);
    b[BDA_VIDEO_CONTROL] = 0x60;
    b[BDA_VIDEO_SWITCHES] = 0x09;
    b[BDA_VGA_FLAGS] = 0x11;
}

// Real-mode interrupt table: the font vectors point into the video ROM, everything else at
// the usual IRET of the system BIOS.
void SetupIvt() {
    for (int i = 0; i < 256; ++i) PutLe32(M.conv + 4 * i, 0xF000FF53u);
    const std::uint32_t rom = std::uint32_t(VIDEO_ROM_SEGMENT) << 16;
    PutLe32(M.conv + 4 * INT_VIDEO, rom | 0x0003u);
    PutLe32(M.conv + 4 * INT_FONT_UPPER, rom | (kRomFont + 1024));
    PutLe32(M.conv + 4 * INT_FONT_8X8, rom | kRomFont);
}

void SetupLdt() {
    for (auto &d : M.ldt) d = {DescKind::Free, 0, 0, 0};
    M.ldt[kCodeIndex] = {DescKind::Host, 0, 0, DESC_CODE_RING3};
    M.ldt[kDataIndex] = {DescKind::Host, 0, 0, DESC_DATA_RING3};
    M.ldt[kHostIndex] = {DescKind::Host, 0, 0xFFFFFFFFu, DESC_CODE_RING0};
}

}  // namespace

void EnsureBooted() {
    if (!M.booted) Reset();
}

void ClearVideo() {
    std::memset(M.vmem, 0, M.vdirty);
    M.vdirty = 0;
}

std::uint64_t ClockNs() {
    if (M.clock == ClockKind::Real) {
        auto d = std::chrono::steady_clock::now() - M.realStart;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    }
    return M.clockNs;
}

void ClockStep() {
    ++M.clockSeq;
    // Every busy wait of the program reads the clock: the place to notice a stop.
    if (g_stopCode) PollStop();
    if (M.clock == ClockKind::Virtual) M.clockNs += kReadStepNs;
}

namespace {

// The count the BIOS shows after `total` ticks since Reset.
std::uint32_t CountOf(std::uint64_t total) {
    std::int64_t t = static_cast<std::int64_t>(total % BIOS_TICKS_PER_DAY) + M.tickAdjust;
    t %= static_cast<std::int64_t>(BIOS_TICKS_PER_DAY);
    if (t < 0) t += BIOS_TICKS_PER_DAY;
    return static_cast<std::uint32_t>(t);
}

void Refresh(std::uint64_t total) {
    std::uint64_t day = total / BIOS_TICKS_PER_DAY;
    if (day > M.lastDay) {
        M.lastDay = day;
        M.conv[BDA_MIDNIGHT_ADDR] = 1;
    }
    PutLe32(M.conv + kTickAddr, CountOf(total));
}

}  // namespace

std::uint32_t TickCount() { return CountOf(TotalTicks(ClockNs())); }

void TickRefresh() { Refresh(TotalTicks(ClockNs())); }

// The tick count polled.  A program that waits for the next tick reads the count again and
// again, back to back.  From the third read in a row that is the same read (the same bytes,
// or INT 1Ah) and finds the same count, with nothing else reading or moving the clock in
// between, the read is such a poll; on the virtual clock with Config::pollWait the machine
// then does the waiting itself, as for the status port (ports.cpp): the clock moves on by
// the whole 1 us steps that polling would take to reach the next tick, and the read answers
// what the read at that step answers.  Every read skipped would have found the same count
// and done nothing else, so every later read of the clock lands on the same nanosecond as
// with 1 us per read, and the timer's start-up measurement of four ticks takes a dozen reads
// instead of some 220,000.  The real clock is read as it stands.
void TickRead(std::uint64_t what) {
    ++M.tickReads;
    ClockStep();
    const bool backToBack = M.clockSeq == M.tickSeq + 1 && what == M.tickWhat;
    std::uint64_t total = TotalTicks(ClockNs());
    std::uint32_t count = CountOf(total);
    M.tickRun = backToBack && count == M.tickSeen ? M.tickRun + 1 : 1;
    if (M.tickRun >= 3 && M.pollWait && M.clock == ClockKind::Virtual) {
        const std::uint64_t now = M.clockNs, edge = TickStart(total + 1);
        M.clockNs += (edge - now + kReadStepNs - 1) / kReadStepNs * kReadStepNs;
        total = TotalTicks(M.clockNs);
        count = CountOf(total);
        M.tickRun = 1;  // a new count's first read
    }
    M.tickSeq = M.clockSeq;
    M.tickWhat = what;
    M.tickSeen = count;
    Refresh(total);
}

void TickWritten() {
    std::uint32_t w = Le32(M.conv + kTickAddr);
    std::uint64_t total = TotalTicks(ClockNs());
    M.tickAdjust =
        static_cast<std::int64_t>(w) - static_cast<std::int64_t>(total % BIOS_TICKS_PER_DAY);
}

std::vector<VesaMode> DefaultModes() {
    // The order a common VBE 2.0 card lists them in: each resolution's 8-bit mode followed by
    // its 15-, 16- and 24-bit relatives.
    return {
        {0x100, 640, 400, 8, true},    {0x101, 640, 480, 8, true},    {0x110, 640, 480, 15, true},
        {0x111, 640, 480, 16, true},   {0x112, 640, 480, 24, true},   {0x103, 800, 600, 8, true},
        {0x113, 800, 600, 15, true},   {0x114, 800, 600, 16, true},   {0x115, 800, 600, 24, true},
        {0x105, 1024, 768, 8, true},   {0x116, 1024, 768, 15, true},  {0x117, 1024, 768, 16, true},
        {0x118, 1024, 768, 24, true},  {0x107, 1280, 1024, 8, true},  {0x119, 1280, 1024, 15, true},
        {0x11A, 1280, 1024, 16, true}, {0x11B, 1280, 1024, 24, true},
    };
}

bool Reset(const Config &cfgIn) {
    g_shortage = nullptr;
    M.booted = false;
    std::free(M.region);
    M.region = nullptr;
    M.regionSize = 0;
    M.regionTaken = false;

    // The host's memory runs out here as a result, never as an abort: the front end says
    // which part could not be had and ends.
    std::uint64_t vs = (std::uint64_t(cfgIn.videoMemBytes) + 0xFFFF) & ~std::uint64_t(0xFFFF);
    if (vs < kMinVideoMem) vs = kMinVideoMem;
    if (vs > kMaxVideoMem) vs = kMaxVideoMem;
    try {
        Config cfg = cfgIn;  // cfgIn may be the machine's own configuration
        if (!M.cfg) M.cfg = new Config;
        if (!M.modes) M.modes = new std::vector<VesaMode>;
        if (!M.frameHook) M.frameHook = new std::function<void()>;
        if (!M.keyWaitHook) M.keyWaitHook = new std::function<bool()>;
        if (!M.stopHook) M.stopHook = new std::function<void(int)>;
        *M.modes = cfg.modes.empty() ? DefaultModes() : cfg.modes;
        *M.cfg = std::move(cfg);
    } catch (const std::bad_alloc &) {
        g_shortage = "the machine's configuration";
        return false;
    }
    if (!M.vmem || M.vsize != vs) {
        // calloc, not new: a shortage is a null here, which the front end reports by name; and
        // the card's memory comes zeroed from the system, untouched until it is drawn on.
        std::free(M.vmem);
        M.vsize = M.vdirty = 0;
        M.vmem = static_cast<std::uint8_t *>(std::calloc(vs, 1));
        if (!M.vmem) {
            std::snprintf(g_shortageText, sizeof g_shortageText, "%u KiB of video memory",
                          static_cast<unsigned>(vs >> 10));
            g_shortage = g_shortageText;
            return false;
        }
        M.vsize = static_cast<std::uint32_t>(vs);
    }
    const Config &cfg = *M.cfg;
    M.booted = true;

    ClearVideo();
    M.bank = 0;
    M.lfbPhys = cfg.lfbPhys;
    M.nmaps = 0;
    M.nextLinear = kMapLinearBase;

    // The machine is static storage, zero when the process starts: only what was written
    // since is cleared.  The text screen is filled whole by the text mode set below.
    std::memset(M.conv, 0, std::max<std::uint32_t>(M.convDirty, kConvMachine));
    M.convDirty = 0;
    BuildRom();

    M.dacWrite = M.dacRead = M.dacComp = M.dacState = 0;
    M.pelMask = 0xFF;

    M.iflag = true;
    M.irq1InService = false;
    M.delivering = false;
    M.imr = 0;
    M.kbdHead = M.kbdCount = 0;
    M.latch = 0;
    M.latchFull = false;
    for (auto &v : M.vectors) v = {HostIret, SelOf(kHostIndex)};
    M.vectors[INT_KEYBOARD] = {BiosInt09, SelOf(kHostIndex)};
    BiosKeyReset();

    SetupLdt();
    M.dosNext = 0x10000;
    std::uint64_t dosEnd = 0x10000ull + cfg.dosMemBytes;
    M.dosEnd = static_cast<std::uint32_t>(dosEnd > kConvSize ? kConvSize : dosEnd);

    M.clock = cfg.clock;
    M.tscHz = cfg.tscHz;
    M.clockNs = 0;
    M.realStart = std::chrono::steady_clock::now();
    M.wallStart = std::time(nullptr);
    M.tickAdjust = 0;
    M.lastDay = 0;
    M.frames = 0;
    M.clockSeq = 0;
    M.tickSeq = ~std::uint64_t(0);
    M.tickWhat = 0;
    M.tickSeen = 0;
    M.tickRun = 0;
    M.tickReads = 0;

    M.pollWait = cfg.pollWait;
    M.displayNs = 0;
    M.pollSeq = ~std::uint64_t(0);
    M.pollBit = 0;
    M.pollRun = 0;
    M.retraceDue = false;
    M.statusReads = 0;

    M.cpuid = cfg.cpuid;
    M.tsc = cfg.tsc;

    SetupIvt();
    SetupBda();
    SetBiosMode(VGA_MODE_TEXT, true);
    TickRefresh();
    return true;
}

const char *Shortage() { return g_shortage ? g_shortage : ""; }

void RequestStop(int code) { g_stopCode = code ? code : -1; }

void SetStopHook(std::function<void(int)> hook) {
    EnsureBooted();
    *M.stopHook = std::move(hook);
}

void PollStop() {
    if (!g_stopCode || g_stopPending) return;
    int code = g_stopCode;
    g_stopCode = 0;
    // The hook may read the clock on its way out: that must not hand it the stop again.
    g_stopPending = true;
    if (M.stopHook && *M.stopHook) (*M.stopHook)(code);
    g_stopPending = false;
}

const Config &CurrentConfig() {
    EnsureBooted();
    return *M.cfg;
}

DisplayState Display() {
    EnsureBooted();
    DisplayState d{};
    d.kind = M.kind;
    d.mode = M.mode;
    d.width = M.width;
    d.height = M.height;
    d.pixels = M.vmem;
    d.text = M.text;
    d.dac = M.dac;
    d.cursorX = M.conv[BDA_BASE + BDA_CURSOR];  // page 0: column, row
    d.cursorY = M.conv[BDA_BASE + BDA_CURSOR + 1];
    return d;
}

std::uint8_t *VideoMemory() {
    EnsureBooted();
    VideoWritten(M.vsize);  // whoever holds this may write anywhere in it
    return M.vmem;
}

std::uint32_t VideoMemorySize() {
    EnsureBooted();
    return M.vsize;
}

void SetFrameHook(std::function<void()> hook) {
    EnsureBooted();
    *M.frameHook = std::move(hook);
}

void SetKeyWaitHook(std::function<bool()> hook) {
    EnsureBooted();
    *M.keyWaitHook = std::move(hook);
}

std::uint64_t FramesPresented() { return M.frames; }

std::uint64_t TickReads() { return M.tickReads; }

double ClockSeconds() { return static_cast<double>(ClockNs()) / 1e9; }

void AdvanceClock(double seconds) {
    if (M.clock != ClockKind::Virtual || !(seconds > 0)) return;
    double ns = seconds * 1e9 + 0.5;
    if (ns >= 1.8e19) return;
    M.clockNs += static_cast<std::uint64_t>(ns);
    ++M.clockSeq;
}

std::uint8_t *RegionBase() { return M.region; }
std::uint32_t RegionSize() { return M.regionSize; }

const std::uint8_t *RomFont8x8() { return RomFontSource(); }

int DescriptorOf(std::uint16_t sel, std::uint32_t *base, std::uint32_t *limit) {
    EnsureBooted();
    int idx = sel >> SEL_INDEX_SHIFT;
    if (!(sel & SEL_LDT) || idx >= kLdtEntries || M.ldt[idx].kind == DescKind::Free) return 0;
    if (base) *base = M.ldt[idx].base;
    if (limit) *limit = grapher::Plat_SegLimit(sel);
    return 1;
}

}  // namespace vpc

namespace grapher {

using namespace vpc;

std::uint64_t Plat_Rdtsc() {
    EnsureBooted();
    ClockStep();
    std::uint64_t ns = ClockNs();
    std::uint64_t s = ns / kNsPerSecond, rem = ns % kNsPerSecond;
#ifdef __SIZEOF_INT128__
    std::uint64_t part =
        static_cast<std::uint64_t>(static_cast<unsigned __int128>(rem) * M.tscHz / kNsPerSecond);
#else
    std::uint64_t part =
        static_cast<std::uint64_t>(static_cast<long double>(rem) * M.tscHz / kNsPerSecond);
#endif
    return s * M.tscHz + part;
}

void Plat_Now(PlatTime *t) {
    if (!t) return;
    EnsureBooted();
    // The real clock's date is the wall clock's as it reads now: the start time plus whole
    // seconds since would lag it by up to a second.  The virtual clock's runs on from start-up.
    std::time_t now = M.clock == ClockKind::Real
                          ? std::time(nullptr)
                          : M.wallStart + static_cast<std::time_t>(ClockNs() / kNsPerSecond);
    std::tm tm{};
    localtime_r(&now, &tm);
    t->year = tm.tm_year + 1900;
    t->month = tm.tm_mon + 1;
    t->day = tm.tm_mday;
    t->hour = tm.tm_hour;
    t->minute = tm.tm_min;
    t->second = tm.tm_sec;
}

void Plat_FramePresented() {
    EnsureBooted();
    PollStop();
    ++M.frames;
    DeliverInterrupts();
    if (*M.frameHook) (*M.frameHook)();
}

}  // namespace grapher
