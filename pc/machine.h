// machine.h -- the virtual PC behind sys/platform.h, seen from the outside: how a front end
// or a test builds the machine, feeds it keys, reads its display and hooks its frames.
// The program never includes this header; it sees the machine only through the door.
//
// How this PC is built (the choices a real card or BIOS would make differently):
// - Linear memory: 0x00000-0x9FFFF conventional memory (interrupt table, BIOS data area,
//   the DOS blocks of DPMI 0100h from 0x10000 up); 0xA0000-0xAFFFF the VGA window onto video
//   memory at the bank that VBE 4F05h chose (DX in 64 KiB units; every mode set puts it back
//   to 0); 0xB8000-0xBFFFF the text screen; 0xC0000-0xC7FFF the video ROM (signature, VBE
//   strings at C000:0100, the mode list at C000:0200, the 8x8 font at C000:1000); above
//   1 MiB only what DPMI 0800h mapped, from linear 0x40000000 up.  The frame buffer is video
//   memory seen at physical Config::lfbPhys.  Everything else reads 0xFF and drops writes,
//   the ROM drops writes, and a multi-byte access past 0xFFFFFFFF does not wrap.
// - Video memory is at least 256 KiB and a multiple of 64 KiB (Config::videoMemBytes rounded
//   up); a VBE mode that does not fit is listed as unsupported and cannot be set.
// - Clock: the tick count at 0x46C starts at 0 at Reset and runs at the PIT's
//   PIT_HZ / PIT_TICK_DIVISOR (sys/pcfacts.h), wrapping after BIOS_TICKS_PER_DAY ticks
//   (0x470 is then set).  The display is
//   70 Hz with 449 lines a frame; 3DAh bit 3 is set during the last 45 lines of each frame
//   (about 1.43 ms of every 14.29 ms), bit 0 during that and the last fifth of every line.
//   A program that polls 3DAh waits there instead of spinning (Config::pollWait; the rule
//   is written beside the port in ports.cpp): the virtual clock jumps to the edge the poll
//   waits for, exactly where 1 us steps would have reached it, and the real clock sleeps
//   until shortly before it.  A poll of the tick count jumps the virtual clock to the next
//   tick the same way (the rule is beside TickRead in machine.cpp).
//   The time-stamp counter is Config::tscHz x the clock's seconds on either clock, so the
//   program's calibration against the tick always agrees with it; Plat_Now is the wall
//   clock as it reads on the real clock, and the wall time of Reset plus the clock's whole
//   seconds on the virtual one.
// - VBE: 4F00h/4F01h write their blocks at ES:DI through the same memory rules (512 bytes
//   when the caller asked with "VBE2", else 256); 4F01h fails for an unlisted mode or one
//   with infoFails, which 4F02h can still set; 4F02h refuses an unlisted mode, one that does
//   not fit, and the frame-buffer bit for a mode without one.  Without VESA every 4Fxxh call
//   leaves AX alone, as a BIOS that does not know the function.
// - The DAC is reset to the standard VGA palette by every mode set, VBE ones included; the
//   text screen's attributes show DAC entries 0-15.
// - One IRQ 1 is in service at a time; the next byte waits for the end of interrupt (20h or
//   61h to port 20h), the interrupt flag and a delivery point.  A delivery clears the
//   interrupt flag for the handler and sets it again afterwards, as the interrupt gate and
//   IRET do.  The controller holds 4096 bytes; more are dropped.
// - LDT selectors are (index << 3) | 7; the code selector is 000Fh, the data selector 0017h
//   (both with the limit of the region), the host's own 001Fh; 256 entries in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vpc {

// One entry of the video BIOS's VESA mode list.
struct VesaMode {
    std::uint16_t number;  // VBE mode number (> 0xFF)
    std::uint16_t width, height;
    std::uint8_t bpp;        // 8, 15, 16, 24, 32: the program must pass over all but 8
    bool lfb;                // has a linear frame buffer (attribute bit 7)
    bool infoFails = false;  // 4F01h answers with an error for this mode
};

enum class ClockKind {
    Virtual,  // advances 1 us at every read of the tick count, the TSC or port 3DAh (a poll
              // of 3DAh or of the tick count moves on to its edge at once)
    Real      // the host's monotonic clock
};

struct Config {
    bool vesa = true;                     // 4F00h answers at all
    std::vector<VesaMode> modes;          // empty with vesa = true: the default VBE 2.0 card list
    bool cpuid = true;                    // the EFLAGS ID bit can be set
    bool tsc = true;                      // CPUID leaf 1 EDX bit 4
    std::uint64_t tscHz = 1000000000ull;  // time-stamp rate of the virtual clock
    ClockKind clock = ClockKind::Virtual;
    // A poll of the status port waits for its edge: on the virtual clock it jumps there, on
    // the real one it sleeps until just before it; a poll of the tick count jumps to the next
    // tick on the virtual clock.  false: every read is answered at once and steps the virtual
    // clock 1 us (how the machine first worked; the jumps must match it).
    bool pollWait = true;
    std::uint32_t videoMemBytes = 4u << 20;  // video memory on the card
    std::uint32_t lfbPhys = 0xE0000000u;     // physical address of the frame buffer
    std::uint32_t dosMemBytes = 0x90000;  // conventional memory DPMI 0100h hands out (from 0x10000)
    bool refuseRegion = false;            // the host has no memory for the program's region
    // Where Plat_OpenRead looks for a data file that the working directory does not have
    // (the installed share/grapher); empty: nowhere else.  Only ever read from.
    std::string dataDir;
};

// The default mode list: several 8-bit modes from 640x400 to 1280x1024 with frame buffers,
// mixed with 15/16/24-bit modes.
std::vector<VesaMode> DefaultModes();

// Builds a fresh machine (all memory cleared, BIOS data area set up, text mode 03h).
// Any region taken before is released.  Safe to call again between tests.  The front end's
// hooks (SetFrameHook, SetKeyWaitHook, SetStopHook) are kept; every other piece of state is
// rebuilt.  false when the host's memory for the machine (its video memory, its tables)
// cannot be had: Shortage() then names what was missing, and the machine is not booted.
bool Reset(const Config &cfg = Config());
const char *Shortage();
const Config &CurrentConfig();

// ---- files ----------------------------------------------------------------------------
// Opens path for reading the way the door opens the program's files: a FIFO's open never
// waits for a writer (one without a writer reads as empty), and a folder is refused; so is
// a device unless devices is set (a key script may be a terminal or /dev/null, a data file
// may not).  Null with errno set and *why (when given) saying why in a few words.
std::FILE *OpenForReading(const char *path, bool devices, const char **why);

// ---- display --------------------------------------------------------------------------
enum class DisplayKind { Text, Vga13, Vesa };
struct DisplayState {
    DisplayKind kind;
    int width, height;           // pixels (Text: 80 x 25 cells)
    std::uint16_t mode;          // BIOS mode (0x03, 0x13) or VBE mode number
    const std::uint8_t *pixels;  // Vga13/Vesa: width*height palette indexes, top row first
    const std::uint8_t *text;    // Text: 80*25 cells of {char, attribute} (at 0xB8000)
    const std::uint8_t *dac;     // 256 * 3 components, 0-63
    int cursorX, cursorY;        // text cursor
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
// Called while INT 16h waits for a keystroke that is not in the BIOS buffer: the front end
// may queue more bytes and return true (the BIOS delivers and looks again), or return false
// when no key can come any more (the read then gives AX = 0).  Without a hook the read gives
// 0 as soon as nothing is queued.
void SetKeyWaitHook(std::function<bool()> hook);

// ---- frames and clock -------------------------------------------------------------------
// Called from Plat_FramePresented, after the machine has delivered pending keys.
void SetFrameHook(std::function<void()> hook);
std::uint64_t FramesPresented();
double ClockSeconds();  // the machine's clock since Reset

// ---- stopping from outside ------------------------------------------------------------------
// A stop asked for by something outside the machine's own flow, such as a signal handler:
// RequestStop only stores the code (async-signal-safe).  The machine hands a pending stop to
// the stop hook at its next poll point, which every busy wait of the program passes: a
// status-port read, a tick-count or time-stamp read, a presented frame; PollStop is that
// check for a front end's own waits (a key wait).  The request is cleared before the hook
// runs, and the hook may end the process through exit().
void RequestStop(int code);
void SetStopHook(std::function<void(int)> hook);
void PollStop();
void AdvanceClock(double seconds);  // virtual clock only
// Reads of the status port 3DAh since Reset.
std::uint64_t StatusReads();
// Reads of the BIOS tick count (any of its bytes at 0x46C, or INT 1Ah) since Reset.
std::uint64_t TickReads();
// The front end has just waited for its own display's next frame (the page, after its
// animation frame): until the machine's next retrace begins, a poll of the status port finds
// the edge it waits for at once, and the display's timing runs on from there.  The clock
// itself (tick, TSC, date) is not moved.
void RetraceDue();

// The machine's 8x8 font (2048 bytes, the same glyphs the video ROM carries at C000:1000).
const std::uint8_t *RomFont8x8();

// Base and limit of an allocated selector as its descriptor gives them; 1, or 0 for a
// selector that is not allocated.
int DescriptorOf(std::uint16_t sel, std::uint32_t *base, std::uint32_t *limit);

// ---- the program's region -------------------------------------------------------------------
// Taken by Plat_TakeRegion and kept until the next Reset: a later take of no more bytes gets
// the same region again (the memory manager may close and start over), a larger one null.
std::uint8_t *RegionBase();
std::uint32_t RegionSize();

}  // namespace vpc
