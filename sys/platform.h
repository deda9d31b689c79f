// platform.h -- the one door between grapher and the machine it runs on.
// Everything the program does to the hardware, the BIOS or the DPMI host goes through
// these functions; nothing else of the machine is visible to the program's modules.  The
// numbers that travel through them (ports, interrupts, BIOS functions, VBE blocks, scan
// codes) are named in sys/pcfacts.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace grapher {

// ---- linear memory, through the zero-based selector -------------------------------------
// Addresses are 32-bit linear addresses of the PC (BIOS data at 0x400, the VGA window at
// 0xA0000, the text screen at 0xB8000, a mapped frame buffer above 4 MiB).  A read of an
// address that nothing backs gives 0xFF bytes; a write there is dropped.  Multi-byte values
// are little-endian and may straddle backed and unbacked ranges byte by byte.
std::uint8_t Plat_Read8(std::uint32_t addr);
std::uint16_t Plat_Read16(std::uint32_t addr);
std::uint32_t Plat_Read32(std::uint32_t addr);
void Plat_Write8(std::uint32_t addr, std::uint8_t v);
void Plat_Write16(std::uint32_t addr, std::uint16_t v);
void Plat_Write32(std::uint32_t addr, std::uint32_t v);
// Block copies between the program's memory and linear memory (the backing of _cpyd0 and
// _cpys0).  n bytes; the same open-bus rules per byte.
void Plat_CopyTo(std::uint32_t addr, const void *src, std::size_t n);
void Plat_CopyFrom(void *dst, std::uint32_t addr, std::size_t n);
// How many of the n bytes from addr on the machine backs without a gap (0 when addr itself
// is unbacked), for code that must read only real memory, such as the linear memory dump.
std::uint32_t Plat_Backed(std::uint32_t addr, std::uint32_t n);

// ---- I/O ports -------------------------------------------------------------------------
// 3C7h/3C8h/3C9h the DAC, 3DAh input status (bit 3 = vertical retrace), 60h keyboard data,
// 20h interrupt controller (write 20h = end of interrupt).  Unknown ports read 0xFF.
std::uint8_t Plat_In8(std::uint16_t port);
void Plat_Out8(std::uint16_t port, std::uint8_t v);
void Plat_Out16(std::uint16_t port, std::uint16_t v);  // low byte to port, high to port+1

// ---- simulated real-mode interrupts (DPMI 0300h) ------------------------------------------
// The DPMI real-mode call structure, in its documented order.  flags carries the carry
// (bit 0) and zero (bit 6) bits back from the BIOS.
struct RealRegs {
    std::uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    std::uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
enum : std::uint16_t { kFlagCarry = 0x0001, kFlagZero = 0x0040 };
// Runs real-mode interrupt intno (10h video BIOS, 16h keyboard BIOS) with the registers in
// *r and leaves the BIOS's registers there.  Returns 1 when the host carried out the call,
// 0 when it failed (DPMI carry set).
int Plat_RealInt(int intno, RealRegs *r);

// ---- DPMI services ---------------------------------------------------------------------------
// 0000h: allocate count LDT descriptors; returns the first selector, 0 on failure.
std::uint16_t Plat_AllocLdt(int count);
// 000Ch: set descriptor sel from 8 bytes in the processor's format (base and limit are
// decoded and honoured).  1 success, 0 failure.
int Plat_SetDescriptor(std::uint16_t sel, const std::uint8_t desc[8]);
// Segment limit (LSL) of a selector: the highest valid offset; 0 for an unknown selector.
std::uint32_t Plat_SegLimit(std::uint16_t sel);
// The program's own data selector (DS).  Its limit is the size of the program's data
// address space - 1, i.e. the region of Plat_TakeRegion.
std::uint16_t Plat_DataSel();
// 0100h: allocate paragraphs * 16 bytes of conventional memory.  1 success with the
// real-mode segment (and the selector of the block) stored, 0 failure.
int Plat_AllocDos(std::uint16_t paragraphs, std::uint16_t *segment, std::uint16_t *selector);
// 0800h: map size bytes of physical memory at phys into linear memory.  1 success with
// the linear address stored, 0 failure.
int Plat_MapPhysical(std::uint32_t phys, std::uint32_t size, std::uint32_t *linear);
// 0204h/0205h: protected-mode interrupt vectors.  A vector is a handler function with the
// selector it runs under; the machine calls fn when it raises the interrupt.
using PlatHandler = void (*)();
struct PlatVector {
    PlatHandler fn;
    std::uint16_t sel;
};
int Plat_GetVector(int intno, PlatVector *v);        // 1 success
int Plat_SetVector(int intno, const PlatVector *v);  // 1 success
std::uint16_t Plat_CodeSel();                        // the program's code selector (CS)

// ---- processor --------------------------------------------------------------------------
void Plat_Cli();      // interrupts off
void Plat_Sti();      // interrupts on; pending keyboard interrupts are delivered here
int Plat_HasCpuid();  // the EFLAGS ID-bit test: 1 when bit 21 stays set
// CPUID leaf into regs[0..3] = EAX, EBX, ECX, EDX.
void Plat_Cpuid(std::uint32_t leaf, std::uint32_t regs[4]);
std::uint64_t Plat_Rdtsc();

// ---- system ---------------------------------------------------------------------------------
// The memory manager's one region: size bytes, 8-byte aligned, which becomes the program's
// data address space (offsets from its base are what the program shows as addresses).
// Null when it cannot be had.  The machine hands out one region: a later call for no more
// bytes than the first gives the same region again (its bytes as they were left), a call
// for more gives null.
std::uint8_t *Plat_TakeRegion(std::uint32_t size);
// Base of the region taken, or null.
std::uint8_t *Plat_RegionBase();
// The date and time, for screenshot names.
struct PlatTime {
    int year, month, day, hour, minute, second;  // month 1-12, day 1-31
};
void Plat_Now(PlatTime *t);

// ---- files ----------------------------------------------------------------------------------
// Opens one of the program's own data files (the archive, the start-up script, the text
// beside it) for binary reading, as fopen(name, "rb") would, or gives null.  The name is
// looked for in the working directory and, only when nothing of that name is there, in the
// installed data folder (share/grapher beside the binary's bin/), for a relative name that
// does not climb out of it with "..".  The data folder is only ever read.  A FIFO without a
// writer opens at once and reads as empty; a folder or a device in the file's place gives
// null, as a missing or unreadable file does.  Files the program writes (screenshots) are
// opened with the standard library in the working directory.
std::FILE *Plat_OpenRead(const char *name);
// Where Plat_OpenRead takes name from, for the program's messages: "./NAME" when the working
// directory has something of that name (or there is no data folder), the data folder's path
// when only it has the name, "./NAME or FOLDER/NAME" when neither has.  An absolute name is
// itself.  Into buf, cut to size and always ended.
void Plat_FilePath(const char *name, char *buf, int size);

// ---- frames --------------------------------------------------------------------------------
// Called by Vid_Swap after the frame is in video memory: the front end shows it, counts
// it, runs due key-script steps and delivers queued key bytes.  It may end the program
// through exit() (window closed, frame cap).
void Plat_FramePresented();

}  // namespace grapher
