// ports.cpp -- the virtual PC's I/O ports and interrupts: the VGA DAC, the input status
// register, the keyboard controller with IRQ 1, the interrupt controller and the IF flag.
#include <cerrno>
#include <ctime>

#include "pc/state.h"

namespace vpc {

namespace {

// VGA timing of the 70 Hz modes: 449 lines a frame, 70 frames a second.  The vertical
// retrace is taken as the last 45 lines of the frame, the horizontal blank as the last fifth
// of a line (160 of 800 dots).
constexpr std::uint64_t kLinesPerFrame = 449;
constexpr std::uint64_t kLinesPerSecond = 70 * kLinesPerFrame;
constexpr std::uint64_t kRetraceFirstLine = kLinesPerFrame - 45;
constexpr std::uint64_t kNsPerSecond = 1000000000ull;
constexpr std::uint64_t kHBlankFrom = kNsPerSecond / 5 * 4;  // in 1e-9 of a line
constexpr std::uint64_t kReadStepNs = 1000;                  // one read on the virtual clock
constexpr std::uint64_t kWakeMarginNs = 20000;               // real clock: wake this early

// Whole lines the display has drawn by its time t (ns): floor(t * lines/s / 1e9), the whole
// seconds and the rest scaled apart so nothing overflows (the rest times 31430 < 3.2e13).
std::uint64_t LinesAt(std::uint64_t t) {
    return t / kNsPerSecond * kLinesPerSecond + t % kNsPerSecond * kLinesPerSecond / kNsPerSecond;
}

// The first display time at which `line` lines are drawn: ceil(line * 1e9 / lines/s).
std::uint64_t LineStart(std::uint64_t line) {
    const std::uint64_t q = line / kLinesPerSecond, r = line % kLinesPerSecond;
    return q * kNsPerSecond + (r * kNsPerSecond + kLinesPerSecond - 1) / kLinesPerSecond;
}

std::uint8_t StatusAt(std::uint64_t t) {
    const std::uint64_t inLine = t % kNsPerSecond * kLinesPerSecond % kNsPerSecond;
    if (LinesAt(t) % kLinesPerFrame >= kRetraceFirstLine)
        return STATUS_VRETRACE | STATUS_DISPLAY_OFF;
    return inLine >= kHBlankFrom ? STATUS_DISPLAY_OFF : 0x00;
}

// The display time after t at which the retrace bit next changes: the retrace's first line,
// or the next frame's first line when t is inside the retrace.
std::uint64_t NextEdge(std::uint64_t t) {
    const std::uint64_t lines = LinesAt(t), f = lines % kLinesPerFrame, first = lines - f;
    return LineStart(f >= kRetraceFirstLine ? first + kLinesPerFrame : first + kRetraceFirstLine);
}

// Real clock: sleep until shortly before the edge, then spin the rest.  A sleep usually
// overruns by more than the margin (the kernel's timer slack), so mostly nothing is spun;
// an overrun only presents the frame that much later in its retrace.
void WaitForClock(std::uint64_t target) {
    std::uint64_t now = ClockNs();
    if (target > now + kWakeMarginNs) {
        const std::uint64_t ns = target - kWakeMarginNs - now;
        timespec ts{static_cast<std::time_t>(ns / kNsPerSecond),
                    static_cast<long>(ns % kNsPerSecond)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
    while (ClockNs() < target) {}
}

// Real clock: waits for the display's edge (in display time).  A sleep that overran the whole
// retrace (a loaded host) would leave a poll for the retrace's start a frame more to wait; the
// display's phase moves on instead so that its retrace starts now, as the page's yield moves it.
void WaitForRealEdge(std::uint64_t edge, std::uint8_t before) {
    WaitForClock(edge - M.displayNs);
    if (before) return;  // the retrace's end was waited for: any time after it is that
    const std::uint64_t shown = ClockNs() + M.displayNs;
    if (!(StatusAt(shown) & STATUS_VRETRACE)) M.displayNs += NextEdge(shown) - shown;
}

// The input status register 3DAh.  A read answers the display's state at the clock's time;
// on the virtual clock the read first steps it 1 us, like every read of the clock.
//
// A program that waits for an edge reads the port again and again, back to back.  From the
// third read in a row that finds the same retrace bit with nothing else reading or moving
// the clock in between, the read is such a poll, and with Config::pollWait the machine does
// the waiting itself:
// - virtual clock: the clock moves on by the whole 1 us steps that polling would take to
//   reach the edge, ceil((edge - now) / 1 us) of them, and the read answers what the read at
//   that step answers.  Nothing but those reads would have happened meanwhile, so every later
//   read of the clock lands on the same nanosecond as with 1 us per read: frames, the tick,
//   the TSC and every screenshot are unchanged, and a frame takes a handful of reads instead
//   of some 14,000.  This holds whether the edge is the retrace's start or its end.
// - real clock: the machine sleeps until kWakeMarginNs before the edge, spins the rest, and
//   answers as always, so the window's wait takes a handful of reads instead of a core; a
//   sleep that overran the retrace moves the display's phase on, so it is never missed.
// - after RetraceDue (the page has just had its display's frame) the display's timing is moved
//   on so that the edge is now, until a poll has met a retrace: the page's yield was the wait.
// Keys due at the read are delivered before the wait, as the first skipped read did; if a
// handler reads the clock, the wait is left to the following reads.  Two reads in a row
// still answer alike, so a program that looks once after a wait sees the retrace it met.
std::uint8_t InputStatus() {
    ++M.statusReads;
    ClockStep();
    const bool backToBack = M.clockSeq == M.pollSeq + 1;
    const std::uint8_t before = M.pollBit;
    std::uint64_t now = ClockNs();
    std::uint8_t v = StatusAt(now + M.displayNs);
    M.pollRun = backToBack && (v & STATUS_VRETRACE) == before ? M.pollRun + 1 : 1;
    if (M.pollRun >= 3 && (M.pollWait || M.retraceDue)) {
        const std::uint64_t seq = M.clockSeq;
        DeliverInterrupts();
        if (M.clockSeq == seq) {
            const std::uint64_t shown = now + M.displayNs, edge = NextEdge(shown);
            if (M.retraceDue)
                M.displayNs += edge - shown;
            else if (M.clock == ClockKind::Virtual)
                M.clockNs += (edge - shown + kReadStepNs - 1) / kReadStepNs * kReadStepNs;
            else
                WaitForRealEdge(edge, before);
            now = ClockNs();
            v = StatusAt(now + M.displayNs);
            if ((v & STATUS_VRETRACE) != before)
                M.pollRun = 1;  // the edge: a new state's first read
        }
    }
    if (backToBack && (v & STATUS_VRETRACE) && !before)
        M.retraceDue = false;  // a poll met the retrace
    M.pollSeq = M.clockSeq;
    M.pollBit = v & STATUS_VRETRACE;
    return v;
}

// The DAC: one component counter shared by reads and writes, as on the real part; a write to
// either index register starts a new red-green-blue cycle.
void DacWrite(std::uint8_t v) {
    M.dac[M.dacWrite * 3 + M.dacComp] = v & DAC_COMPONENT_MASK;
    if (++M.dacComp == 3) {
        M.dacComp = 0;
        M.dacWrite = static_cast<std::uint8_t>(M.dacWrite + 1);
    }
}

std::uint8_t DacRead() {
    std::uint8_t v = M.dac[M.dacRead * 3 + M.dacComp];
    if (++M.dacComp == 3) {
        M.dacComp = 0;
        M.dacRead = static_cast<std::uint8_t>(M.dacRead + 1);
    }
    return v;
}

}  // namespace

void QueueScan(std::uint8_t byte) {
    if (M.kbdCount == kKbdQueueSize) return;
    M.kbdQueue[(M.kbdHead + M.kbdCount) % kKbdQueueSize] = byte;
    ++M.kbdCount;
}

std::size_t PendingScans() { return M.kbdCount; }

std::uint64_t StatusReads() { return M.statusReads; }

void RetraceDue() {
    EnsureBooted();
    M.retraceDue = true;
}

// One byte per IRQ 1, while the flag allows, the controller is not masked and the previous
// IRQ has had its end of interrupt.  The handler runs with the flag clear (interrupt gate);
// a Plat_Sti inside it only sets the flag, since this loop is already running, and the flag
// is set again after the handler as IRET would.
void DeliverInterrupts() {
    if (M.delivering) return;
    M.delivering = true;
    while (M.iflag && !M.irq1InService && !(M.imr & PIC_IRQ1_BIT) && M.kbdCount) {
        M.latch = M.kbdQueue[M.kbdHead];
        M.latchFull = true;
        M.kbdHead = (M.kbdHead + 1) % kKbdQueueSize;
        --M.kbdCount;
        M.irq1InService = true;
        grapher::PlatHandler fn = M.vectors[INT_KEYBOARD].fn;
        M.iflag = false;
        if (fn) fn();
        M.iflag = true;
    }
    M.delivering = false;
}

}  // namespace vpc

namespace grapher {

using namespace vpc;

std::uint8_t Plat_In8(std::uint16_t port) {
    switch (port) {
    case PORT_PIC_CMD: return M.irq1InService ? PIC_IRQ1_BIT : 0x00;  // in-service register
    case PORT_PIC_MASK: return M.imr;
    case PORT_KBD_DATA: M.latchFull = false; return M.latch;
    case PORT_KBD_STATUS:
        return static_cast<std::uint8_t>(KBC_SYSTEM | KBC_UNINHIBITED |
                                         (M.latchFull ? KBC_OUTPUT_FULL : 0x00));
    case PORT_DAC_MASK: return M.pelMask;
    case PORT_DAC_READ_INDEX: return M.dacState;
    case PORT_DAC_WRITE_INDEX: return M.dacWrite;
    case PORT_DAC_DATA: return DacRead();
    case PORT_INPUT_STATUS: {
        std::uint8_t v = InputStatus();
        DeliverInterrupts();
        return v;
    }
    default: return 0xFF;
    }
}

void Plat_Out8(std::uint16_t port, std::uint8_t v) {
    switch (port) {
    case PORT_PIC_CMD:
        // Non-specific end of interrupt, or the specific one of IRQ 1.
        if (v == PIC_EOI || v == PIC_EOI_IRQ1) M.irq1InService = false;
        break;
    case PORT_PIC_MASK: M.imr = v; break;
    case PORT_DAC_MASK: M.pelMask = v; break;
    case PORT_DAC_READ_INDEX:
        M.dacRead = v;
        M.dacComp = 0;
        M.dacState = DAC_STATE_READ;
        break;
    case PORT_DAC_WRITE_INDEX:
        M.dacWrite = v;
        M.dacComp = 0;
        M.dacState = DAC_STATE_WRITE;
        break;
    case PORT_DAC_DATA: DacWrite(v); break;
    default: break;  // keyboard commands and everything else: ignored
    }
}

void Plat_Out16(std::uint16_t port, std::uint16_t v) {
    Plat_Out8(port, static_cast<std::uint8_t>(v));
    Plat_Out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(v >> 8));
}

void Plat_Cli() { M.iflag = false; }

void Plat_Sti() {
    M.iflag = true;
    DeliverInterrupts();
}

int Plat_GetVector(int intno, PlatVector *v) {
    EnsureBooted();
    if (!v || intno < 0 || intno > 255) return 0;
    *v = M.vectors[intno];
    return 1;
}

int Plat_SetVector(int intno, const PlatVector *v) {
    EnsureBooted();
    if (!v || !v->fn || intno < 0 || intno > 255) return 0;
    int idx = v->sel >> SEL_INDEX_SHIFT;
    if ((v->sel & SEL_LDT) == 0 || idx >= kLdtEntries || M.ldt[idx].kind == DescKind::Free)
        return 0;
    M.vectors[intno] = *v;
    return 1;
}

}  // namespace grapher
