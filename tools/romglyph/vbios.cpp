// vbios.cpp -- a bare real-mode PC in libx86emu, just enough for a VGA BIOS option ROM to
// initialise itself and answer INT 10h: one megabyte (plus the 64 KiB above it that real mode
// can address) of RAM, an interrupt table of IRETs, a few BIOS data area defaults, and ports
// that answer every read with the same value and ignore every write.
#include "tools/romglyph/vbios.h"

#include <x86emu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/le.h"

namespace romglyph {

namespace {

// Real mode reaches FFFF:FFFF = 0x10FFEF, so the machine has 1 MiB + 64 KiB of memory.
constexpr uint32_t kMemSize = 0x110000;
constexpr uint32_t kRomBase = 0xC0000;

// Our own few bytes of code live just above the BIOS data area, where nothing of a video
// BIOS goes: a lone IRET that every vector points at, and two stubs ending in HLT.
constexpr uint32_t kIretAddr = 0x600;
constexpr uint32_t kInitStub = 0x610;  // call far C000:0003; hlt
constexpr uint32_t kCallStub = 0x620;  // int 10h; hlt

constexpr uint16_t kStackSeg = 0x7000;
constexpr uint16_t kStackTop = 0xFFF0;

// The port the SeaBIOS family writes its debug text to, one character per OUT.
constexpr uint32_t kDebugPort = 0x402;
// How much of that text we keep (the tail is what explains a failure).
constexpr size_t kDebugKeep = 16384;

// libx86emu allocates its page tables and a permission page for every page it maps without
// checking the result, so a failed allocation there is a crash.  Before the set-up, this much
// is taken and given back at once: if it can be had, the library's few hundred KiB can too.
constexpr size_t kEmuHeadroom = 8u << 20;

// What a port read returns: an absent device on an ISA bus floats high.
constexpr uint32_t kPortFill = 0xFFFFFFFFu;

struct Machine {
    std::vector<uint8_t> mem;
    x86emu_t *emu = nullptr;
    x86emu_memio_handler_t memory_io = nullptr;  // the library's own, for memory only
    std::string debug;
    bool faulted = false;
    unsigned fault_no = 0;
    uint16_t fault_cs = 0;
    uint32_t fault_ip = 0;

    ~Machine() {
        if (emu) x86emu_done(emu);
    }
};

Machine *Owner(x86emu_t *emu) { return static_cast<Machine *>(emu->_private); }

// Memory goes to the library's page map; ports never reach the host.  The library would do
// real port I/O for ports it was given permission for, so ports are answered here and never
// handed on.
unsigned MemIO(x86emu_t *emu, u32 addr, u32 *val, unsigned type) {
    Machine *m = Owner(emu);
    unsigned kind = type & ~0xFFu;
    unsigned width = type & 0xFFu;
    if (kind == X86EMU_MEMIO_I) {
        if (width == X86EMU_MEMIO_8 || width == X86EMU_MEMIO_8_NOPERM)
            *val = kPortFill & 0xFF;
        else if (width == X86EMU_MEMIO_16)
            *val = kPortFill & 0xFFFF;
        else
            *val = kPortFill;
        return 0;
    }
    if (kind == X86EMU_MEMIO_O) {
        if (addr == kDebugPort) {
            if (m->debug.size() >= kDebugKeep) m->debug.erase(0, kDebugKeep / 2);
            m->debug.push_back(static_cast<char>(*val & 0xFF));
        }
        return 0;
    }
    return m->memory_io(emu, addr, val, type);
}

// A processor exception inside the ROM would otherwise go to our IRET and, for a fault,
// restart the same instruction forever; stop at once and say which one it was.  libx86emu
// raises some exceptions (divide error) as software interrupts marked for restart, so the
// restart mark counts as a fault too; an INT instruction has neither.
int Interrupt(x86emu_t *emu, u8 num, unsigned type) {
    if ((type & 0xFF) != INTR_TYPE_FAULT && !(type & INTR_MODE_RESTART)) return 0;
    Machine *m = Owner(emu);
    m->faulted = true;
    m->fault_no = num;
    m->fault_cs = emu->x86.saved_cs;
    m->fault_ip = emu->x86.saved_eip;
    x86emu_stop(emu);
    return 1;
}

void Put16(std::vector<uint8_t> &mem, uint32_t addr, uint16_t v) { common::PutLe16(&mem[addr], v); }

uint16_t Get16(const std::vector<uint8_t> &mem, uint32_t addr) { return common::Le16(&mem[addr]); }

// The last line the ROM logged, printable and short, for an error message.
std::string DebugTail(const std::string &log) {
    size_t end = log.find_last_not_of("\r\n ");
    if (end == std::string::npos) return std::string();
    size_t start = log.find_last_of("\r\n", end);
    start = (start == std::string::npos) ? 0 : start + 1;
    std::string line = log.substr(start, end + 1 - start);
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    if (line.size() > 160) line = "..." + line.substr(line.size() - 157);
    return line;
}

std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// Runs from 0000:ip with a fresh stack until the stub's HLT, within the budget.  Returns 1
// when the run ended exactly at the HLT at hlt_addr, else 0 with the reason in *err.
int RunStub(Machine &m, uint32_t ip, uint32_t hlt_addr, const char *what, std::string *err) {
    x86emu_t *emu = m.emu;
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, 0);
    emu->x86.R_EIP = ip;
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, kStackSeg);
    emu->x86.R_ESP = kStackTop;
    emu->x86.R_EFLG = 0x202;
    m.faulted = false;
    m.debug.clear();  // an error quotes what the ROM said during this run only

    // The library compares its budget with a counter that keeps running across runs.
    emu->max_instr = emu->x86.R_TSC + kVB_InstrBudget;
    unsigned why = x86emu_run(emu, X86EMU_RUN_MAX_INSTR);

    std::string tail = DebugTail(m.debug);
    std::string log_note = tail.empty() ? std::string() : " (BIOS log: " + tail + ")";
    uint32_t at = emu->x86.R_CS_BASE + emu->x86.R_EIP;

    if (why & X86EMU_RUN_MAX_INSTR) {
        *err = std::string("the video BIOS did not return from ") + what + " within " +
               std::to_string(kVB_InstrBudget) + " instructions" + log_note;
        return 0;
    }
    if (m.faulted) {
        *err = std::string("the video BIOS raised processor exception ") +
               std::to_string(m.fault_no) + " at " + Hex(m.fault_cs, 4) + ":" + Hex(m.fault_ip, 4) +
               " during " + what + log_note;
        return 0;
    }
    // HLT leaves IP just past itself; anything else stopped the emulator (code fetched from
    // outside memory, an instruction it does not know).
    if (emu->x86.R_CS != 0 || at != hlt_addr + 1) {
        *err = std::string("the video BIOS stopped at ") + Hex(emu->x86.R_CS, 4) + ":" +
               Hex(emu->x86.R_EIP, 4) + " during " + what + " instead of returning" + log_note;
        return 0;
    }
    return 1;
}

}  // namespace

int VB_ReadFont(const std::vector<uint8_t> &rom, FontHalf *low, FontHalf *high, std::string *err) {
    if (rom.size() < 3 || rom[0] != 0x55 || rom[1] != 0xAA) {
        *err = "not an option ROM (no 55h AAh signature)";
        return 0;
    }
    if (rom.size() > kVB_MaxRomSize) {
        *err = "ROM image too large (" + std::to_string(rom.size()) + " bytes; at most " +
               std::to_string(kVB_MaxRomSize) + " fit at C000:0000)";
        return 0;
    }

    std::unique_ptr<Machine> m(new (std::nothrow) Machine);
    if (!m) {
        *err = "not enough memory for the emulated PC";
        return 0;
    }
    try {
        m->mem.assign(kMemSize, 0);
        m->debug.reserve(kDebugKeep + 1);
    } catch (const std::bad_alloc &) {
        *err = "not enough memory for the emulated PC's 1 MiB";
        return 0;
    }
    std::vector<uint8_t> &mem = m->mem;

    // The interrupt table: every vector at our IRET until the ROM hooks its own.
    mem[kIretAddr] = 0xCF;
    for (uint32_t v = 0; v < 256; v++) {
        Put16(mem, v * 4, static_cast<uint16_t>(kIretAddr));
        Put16(mem, v * 4 + 2, 0);
    }
    // BIOS data area, as a PC BIOS leaves it with a colour card in text mode 3.
    Put16(mem, 0x410, 0x0021);  // equipment: 80x25 colour, a floppy
    Put16(mem, 0x413, 0x0280);  // 640 KiB of conventional memory
    mem[0x449] = 0x03;          // current video mode
    Put16(mem, 0x44A, 80);      // columns
    Put16(mem, 0x463, 0x03D4);  // CRT controller port
    mem[0x484] = 24;            // rows - 1
    Put16(mem, 0x485, 16);      // character height

    static const uint8_t init_stub[] = {0x9A, 0x03, 0x00, 0x00, 0xC0, 0xF4};
    static const uint8_t call_stub[] = {0xCD, 0x10, 0xF4};
    std::memcpy(&mem[kInitStub], init_stub, sizeof init_stub);
    std::memcpy(&mem[kCallStub], call_stub, sizeof call_stub);

    // The image unchanged; it is RAM here, and SeaBIOS's VGA BIOS does write into itself.
    std::memcpy(&mem[kRomBase], rom.data(), rom.size());

    void *headroom = std::malloc(kEmuHeadroom);
    if (!headroom) {
        *err = "not enough memory for the emulator's pages";
        return 0;
    }
    // Touching nothing: only the address space is asked for, and given back.
    std::free(headroom);
    m->emu = x86emu_new(0, 0);
    if (!m->emu) {
        *err = "not enough memory for the x86 emulator";
        return 0;
    }
    x86emu_t *emu = m->emu;
    emu->_private = m.get();
    // Page by page: libx86emu 3.5 stops after the first page when one range starts at 0.
    for (uint32_t page = 0; page < kMemSize; page += X86EMU_PAGE_SIZE) {
        x86emu_set_page(emu, page, &mem[page]);
        x86emu_set_perm(emu, page, page + X86EMU_PAGE_SIZE - 1,
                        X86EMU_PERM_RWX | X86EMU_PERM_VALID);
    }
    m->memory_io = x86emu_set_memio_handler(emu, MemIO);
    x86emu_set_intr_handler(emu, Interrupt);

    emu->x86.R_EAX = 0x0010;
    if (!RunStub(*m, kInitStub, kInitStub + sizeof init_stub - 1, "its initialisation", err))
        return 0;
    if (Get16(mem, 0x10 * 4) == kIretAddr && Get16(mem, 0x10 * 4 + 2) == 0) {
        *err = "the video BIOS did not install an INT 10h handler";
        return 0;
    }

    FontHalf *halves[2] = {low, high};
    for (int h = 0; h < 2; h++) {
        emu->x86.R_EAX = 0x1130;
        emu->x86.R_EBX = h == 0 ? 0x0300 : 0x0400;
        emu->x86.R_ECX = 0;
        emu->x86.R_EDX = 0;
        emu->x86.R_EBP = 0;
        x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, 0);
        x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, 0);
        const char *what = h == 0 ? "INT 10h AX=1130h BH=03h" : "INT 10h AX=1130h BH=04h";
        if (!RunStub(*m, kCallStub, kCallStub + sizeof call_stub - 1, what, err)) return 0;

        FontHalf *f = halves[h];
        f->seg = emu->x86.R_ES;
        f->off = emu->x86.R_BP;
        // A far pointer steps only its offset, so the table wraps within its segment; the
        // highest address this reaches, FFFF:FFFF, is still inside the machine's memory.
        for (uint32_t i = 0; i < sizeof f->bytes; i++) {
            uint32_t lin = (uint32_t(f->seg) << 4) + ((f->off + i) & 0xFFFF);
            f->bytes[i] = mem[lin];
        }
    }
    return 1;
}

}  // namespace romglyph
