// machine.h -- the virtual PC behind sys/platform.h, seen from the outside: how a front end
// or a test builds the machine, feeds it keys, reads its display and hooks its frames.
// The program never includes this header; it sees the machine only through the door.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vpc {

// One entry of the video BIOS's VESA mode list.
struct VesaMode {
    std::uint16_t number;   // VBE mode number (> 0xFF)
    std::uint16_t width, height;
    std::uint8_t bpp;       // 8, 15, 16, 24, 32: the program must pass over all but 8
    bool lfb;               // has a linear frame buffer (attribute bit 7)
    bool infoFails = false; // 4F01h answers with an error for this mode
};

enum class ClockKind {
    Virtual,  // advances 1 us at every read of the tick count, the TSC or port 3DAh
    Real      // the host's monotonic clock
};

struct Config {
    bool vesa = true;                // 4F00h answers at all
    std::vector<VesaMode> modes;     // empty with vesa = true: the default VBE 2.0 card list
    bool cpuid = true;               // the EFLAGS ID bit can be set
    bool tsc = true;                 // CPUID leaf 1 EDX bit 4
    std::uint64_t tscHz = 1000000000ull;  // time-stamp rate of the virtual clock
    ClockKind clock = ClockKind::Virtual;
    std::uint32_t videoMemBytes = 4u << 20;  // video memory on the card
    std::uint32_t lfbPhys = 0xE0000000u;     // physical address of the frame buffer
    std::uint32_t dosMemBytes = 0x90000;     // conventional memory DPMI 0100h hands out (from 0x10000)
};

// The default mode list: several 8-bit modes from 640x400 to 1280x1024 with frame buffers,
// mixed with 15/16/24-bit modes.
std::vector<VesaMode> DefaultModes();

// Builds a fresh machine (all memory cleared, BIOS data area set up, text mode 03h).
// Any region taken before is released.  Safe to call again between tests.
void Reset(const Config &cfg = Config());
const Config &CurrentConfig();

// ---- display --------------------------------------------------------------------------
enum class DisplayKind { Text, Vga13, Vesa };
struct DisplayState {
    DisplayKind kind;
    int width, height;               // pixels (Text: 80 x 25 cells)
    std::uint16_t mode;              // BIOS mode (0x03, 0x13) or VBE mode number
    const std::uint8_t *pixels;      // Vga13/Vesa: width*height palette indexes, top row first
    const std::uint8_t *text;        // Text: 80*25 cells of {char, attribute} (at 0xB8000)
    const std::uint8_t *dac;         // 256 * 3 components, 0-63
    int cursorX, cursorY;            // text cursor
};
DisplayState Display();
// Video memory as the card holds it (the banked window and the frame buffer both show it).
std::uint8_t *VideoMemory();
std::uint32_t VideoMemorySize();

// ---- keyboard -----------------------------------------------------------------------------
// Queues one scan code set 1 byte in the keyboard controller.  Delivered one per IRQ 1 to the
// installed vector 09h while interrupts are enabled, at the delivery points (Plat_Sti, a read
// of port 3DAh, Plat_FramePresented); to the BIOS buffer while no handler is installed.
void QueueScan(std::uint8_t byte);
std::size_t PendingScans();
// Delivers whatever may be delivered now (the front ends call it after queueing).
void DeliverInterrupts();

// ---- frames and clock -------------------------------------------------------------------
// Called from Plat_FramePresented, after the machine has delivered pending keys.
void SetFrameHook(std::function<void()> hook);
std::uint64_t FramesPresented();
double ClockSeconds();          // the machine's clock since Reset
void AdvanceClock(double seconds);  // virtual clock only

// ---- the program's region -------------------------------------------------------------------
std::uint8_t *RegionBase();
std::uint32_t RegionSize();

}  // namespace vpc
