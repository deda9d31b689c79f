// state.h -- the one machine state of the virtual PC, shared by the pc/ sources only.
// Front ends and tests use machine.h; the program uses sys/platform.h.
//
// Everything here is plain data with a trivial destructor, so the machine stays alive while
// exit handlers run (the program's exit path restores text mode through the door).  The few
// heap parts (video memory, the configuration, the hooks) are owned by pointers that are
// never destroyed at exit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "common/le.h"
#include "pc/machine.h"
#include "sys/pcfacts.h"
#include "sys/platform.h"

namespace vpc {

// Ports, interrupts, BIOS functions, the VBE blocks and scan codes: the facts the program
// relies on too, named once beside the door.
using namespace grapher::pcfacts;

// ---- the linear memory map -------------------------------------------------------------
constexpr std::uint32_t kConvSize = 0xA0000;       // 640 KiB of conventional memory
constexpr std::uint32_t kConvMachine = 0x500;      // the interrupt table and the BIOS data area
constexpr std::uint32_t kWindowBase = VGA_WINDOW;  // the VGA window, 64 KiB
constexpr std::uint32_t kWindowEnd = 0xB0000;
constexpr std::uint32_t kTextBase = TEXT_SCREEN;  // the colour text screen, 32 KiB
constexpr std::uint32_t kTextSize = 0x8000;
constexpr std::uint32_t kRomBase = VIDEO_ROM_SEGMENT * 16u;  // the video BIOS ROM, 32 KiB
constexpr std::uint32_t kRomSize = 0x8000;
constexpr std::uint32_t kHighBase = REAL_MODE_TOP;  // above this only DPMI mappings are backed
constexpr std::uint32_t kTickAddr = BDA_TICKS_ADDR;

// Where the ROM keeps what the video BIOS hands out (offsets into the ROM).
constexpr std::uint32_t kRomOemString = 0x0100;
constexpr std::uint32_t kRomVendor = 0x0140;
constexpr std::uint32_t kRomProduct = 0x0160;
constexpr std::uint32_t kRomRevision = 0x0180;
constexpr std::uint32_t kRomModeList = 0x0200;  // 16-bit mode numbers, FFFFh at the end
constexpr std::uint32_t kRomModeListEnd = 0x1000;
constexpr std::uint32_t kRomFont = 0x1000;  // the 8x8 font, 2048 bytes

// DPMI mappings of physical memory land in linear memory from here, page by page.
constexpr std::uint32_t kMapLinearBase = 0x40000000u;
constexpr std::uint32_t kMapLinearEnd = 0xF0000000u;
constexpr int kMaxMappings = 32;

constexpr int kLdtEntries = 256;
constexpr std::uint32_t kKbdQueueSize = 4096;  // bytes the controller holds before it drops

enum class DescKind : std::uint8_t { Free, Host, Client, Dos };
struct Descriptor {
    DescKind kind;
    std::uint32_t base, limit;
    std::uint8_t access;
};

struct Mapping {
    std::uint32_t phys, size, linear;
};

struct Machine {
    bool booted;

    // memory
    std::uint8_t conv[kConvSize];
    std::uint8_t text[kTextSize];
    std::uint8_t rom[kRomSize];
    std::uint8_t *vmem;   // video memory
    std::uint32_t vsize;  // its size (a multiple of 64 KiB)
    // Memory that must read zero when cleared is taken zeroed from the system and, when it is
    // cleared again, cleared only as far as anything may have written: video memory below
    // vdirty, conventional memory below convDirty (never less than the interrupt table and
    // the BIOS data area, which the machine writes itself).  Pages never written are never
    // touched.
    std::uint32_t vdirty;
    std::uint32_t convDirty;
    std::uint32_t bank;  // byte offset of video memory that the window shows
    std::uint32_t lfbPhys;
    Mapping maps[kMaxMappings];
    int nmaps;
    std::uint32_t nextLinear;

    // display
    DisplayKind kind;
    std::uint16_t mode;  // BIOS mode or VBE mode number
    int width, height;
    bool vesaLfb;  // the VBE mode was set with the frame buffer bit

    // DAC
    std::uint8_t dac[768];
    std::uint8_t dacWrite, dacRead, dacComp, dacState, pelMask;

    // interrupt controller and keyboard controller
    bool iflag;          // the processor's interrupt flag
    bool irq1InService;  // IRQ 1 delivered, no end of interrupt yet
    bool delivering;     // inside the delivery loop
    std::uint8_t imr;    // mask register of the interrupt controller (port 21h)
    std::uint8_t kbdQueue[kKbdQueueSize];
    std::uint32_t kbdHead, kbdCount;
    std::uint8_t latch;  // the byte port 60h shows
    bool latchFull;
    grapher::PlatVector vectors[256];

    // the BIOS keyboard handler's own state
    bool biosE0;  // the last byte was the grey-key prefix

    // descriptors, DOS memory, the region
    Descriptor ldt[kLdtEntries];
    std::uint32_t dosNext, dosEnd;  // linear addresses of the conventional memory pool
    std::uint8_t *region;
    std::uint32_t regionSize;
    bool regionTaken;

    // clock
    ClockKind clock;
    std::uint64_t tscHz;
    std::uint64_t clockNs;  // virtual clock
    std::chrono::steady_clock::time_point realStart;
    std::time_t wallStart;
    std::int64_t tickAdjust;  // what the program wrote over the tick count
    std::uint64_t lastDay;
    std::uint64_t frames;
    std::uint64_t clockSeq;  // counts the clock's reads and moves: "back to back" means equal + 1

    // the tick count as a poll reads it
    std::uint64_t tickSeq;   // clockSeq of the last read of the count
    std::uint64_t tickWhat;  // which read it was (TickRead)
    std::uint32_t tickSeen;  // the count it answered
    int tickRun;             // reads in a row, back to back, alike, that answered that count
    std::uint64_t tickReads;

    // the display's timing as the status port shows it
    bool pollWait;            // Config::pollWait
    std::uint64_t displayNs;  // added to the clock for the display only (the page re-phases it)
    std::uint64_t pollSeq;    // clockSeq of the last status read
    std::uint8_t pollBit;     // the retrace bit it answered
    int pollRun;              // reads in a row, back to back, that answered that bit
    bool retraceDue;          // RetraceDue: the next poll finds its edge at once
    std::uint64_t statusReads;

    // processor
    bool cpuid, tsc;

    // configuration and front-end hooks (heap, never destroyed)
    Config *cfg;
    std::vector<VesaMode> *modes;  // the list the video BIOS answers from
    std::function<void()> *frameHook;
    std::function<bool()> *keyWaitHook;
    std::function<void(int)> *stopHook;
};

extern Machine M;

// Selectors the DPMI host hands the program.
constexpr std::uint16_t SelOf(int index) {
    return static_cast<std::uint16_t>((index << SEL_INDEX_SHIFT) | SEL_LDT | SEL_RPL3);
}
constexpr int kCodeIndex = 1, kDataIndex = 2, kHostIndex = 3, kFirstFreeIndex = 4;

// ---- shared between the pc/ sources ------------------------------------------------------
void EnsureBooted();
// A write reached video memory (conventional memory) up to the byte before `end`.
inline void VideoWritten(std::uint64_t end) {
    if (end > M.vdirty) M.vdirty = static_cast<std::uint32_t>(end);
}
inline void ConvWritten(std::uint64_t end) {
    if (end > M.convDirty) M.convDirty = static_cast<std::uint32_t>(end);
}
// Video memory back to zero, as a mode set that does not keep it leaves it.
void ClearVideo();
// The clock, in nanoseconds since Reset.  Step() marks a read of it and moves the virtual
// clock by 1 us.
std::uint64_t ClockNs();
void ClockStep();
// The tick count as the BIOS keeps it now.
std::uint32_t TickCount();
// Refreshes the tick count's bytes at 0x46C from the clock; TickWritten takes what the
// program stored there as the new count.  TickRead is a read of the count: it steps the
// clock, moves on to the next tick when the read is a poll (machine.cpp), and refreshes.
// `what` tells reads apart (the address and width, or INT 1Ah): a poll repeats one read.
void TickRefresh();
void TickWritten();
void TickRead(std::uint64_t what);
inline std::uint64_t TickReadOf(std::uint32_t addr, std::size_t n) {
    return std::uint64_t(addr) | std::uint64_t(n) << 32;
}
// The default VGA palette into the DAC, as every BIOS mode set does.
void ResetDac();
// BIOS mode set (03h, 13h); false for a mode this BIOS does not have.
bool SetBiosMode(int mode, bool clear);
// The video BIOS's INT 10h and the keyboard BIOS's INT 16h, INT 1Ah.
void VideoBios(grapher::RealRegs *r);
void KeyboardBios(grapher::RealRegs *r);
void TimeBios(grapher::RealRegs *r);
// The machine's own INT 09h handler: keystrokes into the BIOS buffer.
void BiosInt09();
void BiosKeyReset();
// Builds the video ROM (signature, VBE strings, the mode list, the font).
void BuildRom();
// The 2048 bytes of the 8x8 font compiled into the machine.
const std::uint8_t *RomFontSource();

// The PC's byte order, in the one set of helpers the program uses too.
using common::Le16;
using common::Le32;
using common::PutLe16;
using common::PutLe32;

}  // namespace vpc
