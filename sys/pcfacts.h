// pcfacts.h -- the facts of any IBM-compatible PC that both sides of the door rely on: port
// numbers and their bits, interrupt and BIOS function numbers, the VBE blocks' layout, the
// BIOS data area and scan code set 1.  Plain constants only: no call into the machine.
//
// The program writes these through sys/platform.h; the virtual PC in pc/ answers them.  A
// number that one side writes and the other side reads is named here and nowhere else.
#pragma once

#include <cstdint>

namespace grapher {
// An inline namespace of its own, so that the machine can take in the facts alone.
inline namespace pcfacts {

// ---- I/O ports ------------------------------------------------------------------------------
constexpr std::uint16_t PORT_PIC_CMD = 0x20;           // interrupt controller: command, ISR
constexpr std::uint16_t PORT_PIC_MASK = 0x21;          // interrupt controller: mask register
constexpr std::uint16_t PORT_KBD_DATA = 0x60;          // keyboard controller: the scan code
constexpr std::uint16_t PORT_KBD_STATUS = 0x64;        // keyboard controller: status
constexpr std::uint16_t PORT_DAC_MASK = 0x3C6;         // DAC pixel (PEL) mask
constexpr std::uint16_t PORT_DAC_READ_INDEX = 0x3C7;   // write: read index; read: DAC state
constexpr std::uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;  // write index
constexpr std::uint16_t PORT_DAC_DATA = 0x3C9;         // red, green, blue, then the next entry
constexpr std::uint16_t PORT_CRTC_INDEX = 0x3D4;       // CRT controller of a colour adapter
constexpr std::uint16_t PORT_INPUT_STATUS = 0x3DA;     // input status register 1

// Interrupt controller.  IRQ 1 is bit 1 of the mask and in-service registers.
constexpr std::uint8_t PIC_EOI = 0x20;       // non-specific end of interrupt
constexpr std::uint8_t PIC_EOI_IRQ1 = 0x61;  // specific end of interrupt for IRQ 1
constexpr std::uint8_t PIC_IRQ1_BIT = 0x02;

// Keyboard controller status: output buffer full, system flag, keyboard not inhibited.
constexpr std::uint8_t KBC_OUTPUT_FULL = 0x01;
constexpr std::uint8_t KBC_SYSTEM = 0x04;
constexpr std::uint8_t KBC_UNINHIBITED = 0x10;

// Input status register 1: bit 0 while the display is not drawing (either retrace), bit 3
// during the vertical retrace.
constexpr std::uint8_t STATUS_DISPLAY_OFF = 0x01;
constexpr std::uint8_t STATUS_VRETRACE = 0x08;

// The DAC: 256 entries of three 6-bit components; its state port tells which index was
// written last.
constexpr std::uint8_t DAC_COMPONENT_MASK = 0x3F;
constexpr std::uint8_t DAC_STATE_WRITE = 0x00;
constexpr std::uint8_t DAC_STATE_READ = 0x03;

// ---- the timer ------------------------------------------------------------------------------
// The programmable interval timer counts at 1193182 Hz; the BIOS leaves channel 0 dividing
// by 65536 (a count of 0), so IRQ 0 and the BIOS tick come 1193182 / 65536 = 18.2065 times
// a second.  The tick count wraps to 0 at midnight, after BIOS_TICKS_PER_DAY ticks.
constexpr std::uint32_t PIT_HZ = 1193182;
constexpr std::uint32_t PIT_TICK_DIVISOR = 65536;
constexpr std::uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;

// ---- interrupt vectors ----------------------------------------------------------------------
constexpr int INT_KEYBOARD = 0x09;    // IRQ 1
constexpr int INT_VIDEO = 0x10;       // video BIOS
constexpr int INT_KEYBIOS = 0x16;     // keyboard BIOS
constexpr int INT_TIMEBIOS = 0x1A;    // time of day
constexpr int INT_FONT_UPPER = 0x1F;  // vector that points at the 8x8 font's characters 80h-FFh
constexpr int INT_FONT_8X8 = 0x43;    // vector that points at the 8x8 font

// ---- video BIOS (INT 10h): AH --------------------------------------------------------------
constexpr std::uint8_t VBIOS_SET_MODE = 0x00;  // AL mode, bit 7: keep video memory
constexpr std::uint8_t VBIOS_CURSOR_SHAPE = 0x01;
constexpr std::uint8_t VBIOS_SET_CURSOR = 0x02;  // BH page, DH row, DL column
constexpr std::uint8_t VBIOS_GET_CURSOR = 0x03;
constexpr std::uint8_t VBIOS_GET_MODE = 0x0F;
constexpr std::uint8_t VBIOS_FONT = 0x11;  // AL 30h: font information
constexpr std::uint8_t VBIOS_FONT_INFO = 0x30;
constexpr std::uint8_t VBIOS_DISPLAY_COMBINATION = 0x1A;
constexpr std::uint8_t VBIOS_VBE = 0x4F;  // the VESA BIOS Extension
constexpr std::uint8_t VBIOS_MODE_KEEP = 0x80;

// BIOS video modes.
constexpr int VGA_MODE_TEXT = 0x03;  // 80 x 25 colour text
constexpr int VGA_MODE_13H = 0x13;   // 320 x 200, 256 colours

// ---- keyboard BIOS (INT 16h) and time of day (INT 1Ah): AH ---------------------------------
constexpr std::uint8_t KBIOS_READ = 0x00;
constexpr std::uint8_t KBIOS_PEEK = 0x01;  // zero flag set: nothing waiting
constexpr std::uint8_t KBIOS_SHIFT_FLAGS = 0x02;
constexpr std::uint8_t KBIOS_STORE = 0x05;
constexpr std::uint8_t KBIOS_READ_EXT = 0x10;
constexpr std::uint8_t KBIOS_PEEK_EXT = 0x11;
constexpr std::uint8_t KBIOS_SHIFT_FLAGS_EXT = 0x12;
constexpr std::uint8_t TBIOS_READ_TICKS = 0x00;

// ---- the VESA BIOS Extension 2.0 (INT 10h, AX) ----------------------------------------------
constexpr std::uint16_t VBE_CONTROLLER_INFO = 0x4F00;  // ES:DI: the VbeInfoBlock
constexpr std::uint16_t VBE_MODE_INFO = 0x4F01;        // CX mode, ES:DI: the ModeInfoBlock
constexpr std::uint16_t VBE_SET_MODE = 0x4F02;         // BX mode and flags
constexpr std::uint16_t VBE_GET_MODE = 0x4F03;
constexpr std::uint16_t VBE_WINDOW = 0x4F05;  // BH 0 set, 1 get; BL window; DX position
constexpr std::uint8_t VBE_WINDOW_SET = 0x00;
constexpr std::uint8_t VBE_WINDOW_GET = 0x01;
constexpr std::uint8_t VBE_WINDOW_A = 0x00;
// What the call leaves in AX: AL 4Fh when the function exists, AH 0 success, 1 failure.
constexpr std::uint16_t VBE_STATUS_OK = 0x004F;
constexpr std::uint16_t VBE_STATUS_FAILED = 0x014F;
constexpr std::uint8_t VBE_AL_SUPPORTED = 0x4F;
constexpr std::uint8_t VBE_AH_FAILED = 0x01;
// The mode word of 4F02h: the number in bits 0-13, then the frame buffer and keep-memory bits.
constexpr std::uint16_t VBE_MODE_NUMBER = 0x3FFF;
constexpr std::uint16_t VBE_MODE_LFB = 0x4000;
constexpr std::uint16_t VBE_MODE_KEEP = 0x8000;
constexpr std::uint16_t VBE_FIRST_MODE = 0x100;  // numbers below are BIOS modes
constexpr std::uint16_t VBE_LIST_END = 0xFFFF;   // ends the mode list

// The VbeInfoBlock of 4F00h: 256 bytes, 512 when the caller put "VBE2" at its start.
constexpr std::uint32_t VBEINFO_SIGNATURE = 0;   // "VESA" (the caller's "VBE2")
constexpr std::uint32_t VBEINFO_VERSION = 4;     // BCD, 0200h
constexpr std::uint32_t VBEINFO_OEM_STRING = 6;  // far pointer
constexpr std::uint32_t VBEINFO_CAPABILITIES = 10;
constexpr std::uint32_t VBEINFO_MODE_LIST = 14;  // far pointer to 16-bit numbers, FFFFh at the end
constexpr std::uint32_t VBEINFO_TOTAL_MEMORY = 18;  // 64 KiB blocks
constexpr std::uint32_t VBEINFO_OEM_REVISION = 20;  // VBE 2.0 from here on
constexpr std::uint32_t VBEINFO_VENDOR = 22;        // far pointers
constexpr std::uint32_t VBEINFO_PRODUCT = 26;
constexpr std::uint32_t VBEINFO_PRODUCT_REVISION = 30;
constexpr std::uint32_t VBEINFO_SIZE = 256;
constexpr std::uint32_t VBEINFO_SIZE_V2 = 512;

// The ModeInfoBlock of 4F01h: 256 bytes.
constexpr std::uint32_t MODEINFO_ATTRIBUTES = 0;
constexpr std::uint32_t MODEINFO_WINA_ATTRIBUTES = 2;
constexpr std::uint32_t MODEINFO_WINB_ATTRIBUTES = 3;
constexpr std::uint32_t MODEINFO_GRANULARITY = 4;  // KiB
constexpr std::uint32_t MODEINFO_WINDOW_SIZE = 6;  // KiB
constexpr std::uint32_t MODEINFO_WINA_SEGMENT = 8;
constexpr std::uint32_t MODEINFO_WINB_SEGMENT = 10;
constexpr std::uint32_t MODEINFO_WINDOW_FUNC = 12;  // far pointer
constexpr std::uint32_t MODEINFO_BYTES_PER_LINE = 16;
constexpr std::uint32_t MODEINFO_WIDTH = 18;
constexpr std::uint32_t MODEINFO_HEIGHT = 20;
constexpr std::uint32_t MODEINFO_CHAR_WIDTH = 22;
constexpr std::uint32_t MODEINFO_CHAR_HEIGHT = 23;
constexpr std::uint32_t MODEINFO_PLANES = 24;
constexpr std::uint32_t MODEINFO_BITS_PER_PIXEL = 25;
constexpr std::uint32_t MODEINFO_BANKS = 26;
constexpr std::uint32_t MODEINFO_MEMORY_MODEL = 27;
constexpr std::uint32_t MODEINFO_BANK_SIZE = 28;
constexpr std::uint32_t MODEINFO_IMAGE_PAGES = 29;  // pages - 1
constexpr std::uint32_t MODEINFO_RESERVED = 30;
constexpr std::uint32_t MODEINFO_COLOUR_MASKS = 31;  // red, green, blue, reserved: size, position
constexpr std::uint32_t MODEINFO_PHYS_BASE = 40;     // the linear frame buffer's address
constexpr std::uint32_t MODEINFO_SIZE = 256;

constexpr std::uint16_t MODEATTR_SUPPORTED = 0x01;
constexpr std::uint16_t MODEATTR_EXTENDED = 0x02;  // the optional fields are filled in
constexpr std::uint16_t MODEATTR_COLOUR = 0x08;
constexpr std::uint16_t MODEATTR_GRAPHICS = 0x10;
constexpr std::uint16_t MODEATTR_LFB = 0x80;
constexpr std::uint8_t WINATTR_RELOCATABLE = 0x01;
constexpr std::uint8_t WINATTR_READABLE = 0x02;
constexpr std::uint8_t WINATTR_WRITABLE = 0x04;
constexpr std::uint8_t MODEL_PACKED_PIXEL = 4;
constexpr std::uint8_t MODEL_DIRECT_COLOUR = 6;

// ---- memory ---------------------------------------------------------------------------------
constexpr std::uint32_t VGA_WINDOW = 0xA0000;  // the graphics window, 64 KiB
constexpr std::uint16_t VGA_WINDOW_SEGMENT = 0xA000;
constexpr std::uint32_t TEXT_SCREEN = 0xB8000;  // the colour text screen
constexpr std::uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr std::uint32_t REAL_MODE_TOP = 0x100000;  // the first byte real mode cannot reach

// The BIOS data area at 0x400; the offsets below are from its start.
constexpr std::uint32_t BDA_BASE = 0x400;
constexpr std::uint32_t BDA_EQUIPMENT = 0x10;
constexpr std::uint32_t BDA_MEMORY_KIB = 0x13;
constexpr std::uint32_t BDA_KBD_FLAGS = 0x17;
constexpr std::uint32_t BDA_KBD_FLAGS2 = 0x18;
constexpr std::uint32_t BDA_KBD_HEAD = 0x1A;
constexpr std::uint32_t BDA_KBD_TAIL = 0x1C;
constexpr std::uint32_t BDA_KBD_RING = 0x1E;  // the keystroke ring, up to 0x3E
constexpr std::uint32_t BDA_KBD_RING_END = 0x3E;
constexpr std::uint32_t BDA_VIDEO_MODE = 0x49;
constexpr std::uint32_t BDA_COLUMNS = 0x4A;
constexpr std::uint32_t BDA_PAGE_SIZE = 0x4C;
constexpr std::uint32_t BDA_PAGE_START = 0x4E;
constexpr std::uint32_t BDA_CURSOR = 0x50;  // column and row of each of 8 pages
constexpr std::uint32_t BDA_CURSOR_SHAPE = 0x60;
constexpr std::uint32_t BDA_ACTIVE_PAGE = 0x62;
constexpr std::uint32_t BDA_CRTC_PORT = 0x63;
constexpr std::uint32_t BDA_TICKS = 0x6C;  // 32 bits, 18.2 a second
constexpr std::uint32_t BDA_MIDNIGHT = 0x70;
constexpr std::uint32_t BDA_KBD_START = 0x80;
constexpr std::uint32_t BDA_KBD_END = 0x82;
constexpr std::uint32_t BDA_ROWS = 0x84;  // rows - 1
constexpr std::uint32_t BDA_CHAR_HEIGHT = 0x85;
constexpr std::uint32_t BDA_VIDEO_CONTROL = 0x87;
constexpr std::uint32_t BDA_VIDEO_SWITCHES = 0x88;
constexpr std::uint32_t BDA_VGA_FLAGS = 0x89;
constexpr std::uint32_t BDA_KBD_STATUS3 = 0x96;  // bit 1: the last byte was E0h
constexpr std::uint32_t BDA_TICKS_ADDR = BDA_BASE + BDA_TICKS;
constexpr std::uint32_t BDA_MIDNIGHT_ADDR = BDA_BASE + BDA_MIDNIGHT;
constexpr std::uint8_t KBD3_LAST_E0 = 0x02;  // in BDA_KBD_STATUS3

// ---- the processor --------------------------------------------------------------------------
// A selector: descriptor index << 3, the table bit (LDT), the requested privilege level.
constexpr int SEL_INDEX_SHIFT = 3;
constexpr std::uint16_t SEL_LDT = 0x04;
constexpr std::uint16_t SEL_RPL3 = 0x03;
// A descriptor's access byte (byte 5): present, privilege level in bits 5-6, code or data
// (not a system segment), type.  Byte 6 carries limit bits 16-19 and the granularity bit.
constexpr std::uint8_t DESC_DATA_RING3 = 0xF2;  // present, ring 3, writable data
constexpr std::uint8_t DESC_CODE_RING3 = 0xFA;  // present, ring 3, readable code
constexpr std::uint8_t DESC_CODE_RING0 = 0x9A;  // present, ring 0, readable code
constexpr std::uint8_t DESC_CODE_OR_DATA = 0x10;
constexpr int DESC_DPL_SHIFT = 5;
constexpr std::uint8_t DESC_LIMIT_HIGH = 0x0F;
constexpr std::uint8_t DESC_PAGES = 0x80;          // the limit counts 4 KiB pages
constexpr std::uint32_t CPUID_FEATURE_FPU = 0x01;  // leaf 1, EDX
constexpr std::uint32_t CPUID_FEATURE_TSC = 0x10;

// ---- scan code set 1 ------------------------------------------------------------------------
// A make code; its break code is make | SC_BREAK.  The grey keys come after SC_PREFIX_E0.
constexpr std::uint8_t SC_BREAK = 0x80;
constexpr std::uint8_t SC_CODE_MASK = 0x7F;
constexpr std::uint8_t SC_PREFIX_E0 = 0xE0;
constexpr std::uint8_t SC_PREFIX_E1 = 0xE1;

enum : std::uint8_t {
    SC_ESC = 0x01,
    SC_1 = 0x02,
    SC_2 = 0x03,
    SC_6 = 0x07,
    SC_0 = 0x0B,
    SC_MINUS = 0x0C,
    SC_EQUALS = 0x0D,
    SC_BACKSPACE = 0x0E,
    SC_TAB = 0x0F,
    SC_LBRACKET = 0x1A,
    SC_RBRACKET = 0x1B,
    SC_ENTER = 0x1C,
    SC_CTRL = 0x1D,
    SC_GRAVE = 0x29,  // the key left of 1: the console key
    SC_LSHIFT = 0x2A,
    SC_BACKSLASH = 0x2B,
    SC_SLASH = 0x35,  // with E0h: the keypad's slash
    SC_RSHIFT = 0x36,
    SC_KP_STAR = 0x37,
    SC_ALT = 0x38,
    SC_SPACE = 0x39,
    SC_CAPSLOCK = 0x3A,
    SC_F1 = 0x3B,
    SC_F10 = 0x44,
    SC_NUMLOCK = 0x45,
    SC_SCROLLLOCK = 0x46,
    // the keypad, and with E0h the cursor block
    SC_HOME = 0x47,
    SC_UP = 0x48,
    SC_PGUP = 0x49,
    SC_KP_MINUS = 0x4A,
    SC_LEFT = 0x4B,
    SC_KP_5 = 0x4C,
    SC_RIGHT = 0x4D,
    SC_KP_PLUS = 0x4E,
    SC_END = 0x4F,
    SC_DOWN = 0x50,
    SC_PGDOWN = 0x51,
    SC_INS = 0x52,
    SC_DEL = 0x53,
    SC_F11 = 0x57,
    SC_F12 = 0x58,
    SC_LWIN = 0x5B,
    SC_RWIN = 0x5C,  // with E0h
};

}  // namespace pcfacts
}  // namespace grapher
