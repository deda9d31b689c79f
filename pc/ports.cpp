// ports.cpp -- the virtual PC's I/O ports and interrupts: the VGA DAC, the input status
// register, the keyboard controller with IRQ 1, the interrupt controller and the IF flag.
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

std::uint8_t InputStatus() {
    ClockStep();
    std::uint64_t ns = ClockNs();
    std::uint64_t s = ns / kNsPerSecond, rem = ns % kNsPerSecond;
    std::uint64_t part = rem * kLinesPerSecond;  // < 3.2e13: no overflow
    std::uint64_t lines = s * kLinesPerSecond + part / kNsPerSecond;
    std::uint64_t inLine = part % kNsPerSecond;
    std::uint8_t v = 0;
    if (lines % kLinesPerFrame >= kRetraceFirstLine)
        v = 0x09;  // vertical retrace, and the display is not enabled
    else if (inLine >= kHBlankFrom)
        v = 0x01;
    return v;
}

// The DAC: one component counter shared by reads and writes, as on the real part; a write to
// either index register starts a new red-green-blue cycle.
void DacWrite(std::uint8_t v) {
    M.dac[M.dacWrite * 3 + M.dacComp] = v & 0x3F;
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

// One byte per IRQ 1, while the flag allows, the controller is not masked and the previous
// IRQ has had its end of interrupt.  The handler runs with the flag clear (interrupt gate);
// a Plat_Sti inside it only sets the flag, since this loop is already running, and the flag
// is set again after the handler as IRET would.
void DeliverInterrupts() {
    if (M.delivering) return;
    M.delivering = true;
    while (M.iflag && !M.irq1InService && !(M.imr & 0x02) && M.kbdCount) {
        M.latch = M.kbdQueue[M.kbdHead];
        M.latchFull = true;
        M.kbdHead = (M.kbdHead + 1) % kKbdQueueSize;
        --M.kbdCount;
        M.irq1InService = true;
        grapher::PlatHandler fn = M.vectors[9].fn;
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
    case 0x20: return M.irq1InService ? 0x02 : 0x00;  // in-service register
    case 0x21: return M.imr;
    case 0x60:
        M.latchFull = false;
        return M.latch;
    case 0x64: return static_cast<std::uint8_t>(0x14 | (M.latchFull ? 0x01 : 0x00));
    case 0x3C6: return M.pelMask;
    case 0x3C7: return M.dacState;
    case 0x3C8: return M.dacWrite;
    case 0x3C9: return DacRead();
    case 0x3DA: {
        std::uint8_t v = InputStatus();
        DeliverInterrupts();
        return v;
    }
    default: return 0xFF;
    }
}

void Plat_Out8(std::uint16_t port, std::uint8_t v) {
    switch (port) {
    case 0x20:
        // Non-specific end of interrupt, or the specific one of IRQ 1.
        if (v == 0x20 || v == 0x61) M.irq1InService = false;
        break;
    case 0x21: M.imr = v; break;
    case 0x3C6: M.pelMask = v; break;
    case 0x3C7:
        M.dacRead = v;
        M.dacComp = 0;
        M.dacState = 0x03;
        break;
    case 0x3C8:
        M.dacWrite = v;
        M.dacComp = 0;
        M.dacState = 0x00;
        break;
    case 0x3C9: DacWrite(v); break;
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
    int idx = v->sel >> 3;
    if ((v->sel & 4) == 0 || idx >= kLdtEntries || M.ldt[idx].kind == DescKind::Free) return 0;
    M.vectors[intno] = *v;
    return 1;
}

}  // namespace grapher
