// vbios.cpp -- the virtual PC's video BIOS: INT 10h mode sets, the cursor, font information
// and the VESA BIOS Extension 2.0 functions, answered from the configured mode list.
#include <cstring>
#include <iterator>

#include "pc/state.h"

namespace vpc {

namespace {

using grapher::RealRegs;

// Each VBE handler finishes by putting one of these in AX. A caller can tell failure from a
// missing function, because an unknown function leaves AX untouched.
constexpr std::uint16_t kVbeOk = VBE_STATUS_OK, kVbeFailed = VBE_STATUS_FAILED;

inline std::uint8_t AH(const RealRegs *r) { return static_cast<std::uint8_t>(r->eax >> 8); }
inline std::uint8_t AL(const RealRegs *r) { return static_cast<std::uint8_t>(r->eax); }
inline std::uint8_t BH(const RealRegs *r) { return static_cast<std::uint8_t>(r->ebx >> 8); }
inline std::uint8_t BL(const RealRegs *r) { return static_cast<std::uint8_t>(r->ebx); }
inline void SetLow16(std::uint32_t &reg, std::uint16_t v) { reg = (reg & 0xFFFF0000u) | v; }
inline void SetAX(RealRegs *r, std::uint16_t v) { SetLow16(r->eax, v); }
inline std::uint32_t FarPtr(std::uint16_t seg, std::uint32_t off) {
    return (std::uint32_t(seg) << 16) | (off & 0xFFFF);
}
inline std::uint32_t BufferOf(const RealRegs *r) {
    return std::uint32_t(r->es) * 16 + (r->edi & 0xFFFF);
}

// Copies the string with its terminating 0 and checks no length. It must fit before the next ROM
// slot: 64 bytes for the OEM string, 32 each for vendor and product.
void RomString(std::uint32_t off, const char *s) {
    std::size_t n = std::strlen(s);
    std::memcpy(M.rom + off, s, n + 1);
}

// The first entry with the number wins, so a later duplicate is never found. The result points
// into *M.modes and is good only while that vector is unchanged.
const VesaMode *FindMode(std::uint32_t number) {
    number &= VBE_MODE_NUMBER;  // bits 14 and 15 are flags of the call, not part of the number
    for (const VesaMode &m : *M.modes)
        if (m.number == number) return &m;
    return nullptr;
}

// Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 bytes and 24 bits take 3.
std::uint32_t BytesPerPixel(const VesaMode &m) { return (m.bpp + 7u) / 8u; }
std::uint64_t LineBytes(const VesaMode &m) { return std::uint64_t(m.width) * BytesPerPixel(m); }

// A mode the card can show: its frame fits video memory and its line fits the 16-bit pitch.
bool Fits(const VesaMode &m) {
    // The 64-bit type keeps the frame size from wrapping before it is compared. 1024x768 at 32
    // bits has a line of 4096 bytes and needs 3145728 bytes of video memory.
    std::uint64_t line = LineBytes(m);
    return m.width && m.height && m.bpp && line <= 0xFFFF && line * m.height <= M.vsize;
}

void VbeControllerInfo(RealRegs *r) {
    std::uint32_t buf = BufferOf(r);
    std::uint8_t sig[4];
    grapher::Plat_CopyFrom(sig, buf, 4);
    bool v2 = std::memcmp(sig, "VBE2", 4) == 0;
    std::uint8_t b[VBEINFO_SIZE_V2] = {};
    std::memcpy(b + VBEINFO_SIGNATURE, "VESA", 4);
    PutLe16(b + VBEINFO_VERSION, 0x0200);
    PutLe32(b + VBEINFO_OEM_STRING, FarPtr(VIDEO_ROM_SEGMENT, kRomOemString));
    PutLe32(b + VBEINFO_CAPABILITIES, 0);  // a fixed 6-bit DAC, VGA compatible
    PutLe32(b + VBEINFO_MODE_LIST, FarPtr(VIDEO_ROM_SEGMENT, kRomModeList));
    std::uint32_t blocks = M.vsize / 65536;
    PutLe16(b + VBEINFO_TOTAL_MEMORY,
            static_cast<std::uint16_t>(blocks > 0xFFFF ? 0xFFFF : blocks));
    if (v2) {
        PutLe16(b + VBEINFO_OEM_REVISION, 0x0100);
        PutLe32(b + VBEINFO_VENDOR, FarPtr(VIDEO_ROM_SEGMENT, kRomVendor));
        PutLe32(b + VBEINFO_PRODUCT, FarPtr(VIDEO_ROM_SEGMENT, kRomProduct));
        PutLe32(b + VBEINFO_PRODUCT_REVISION, FarPtr(VIDEO_ROM_SEGMENT, kRomRevision));
    }
    grapher::Plat_CopyTo(buf, b, v2 ? VBEINFO_SIZE_V2 : VBEINFO_SIZE);
    SetAX(r, kVbeOk);
}

void VbeModeInfo(RealRegs *r) {
    const VesaMode *m = FindMode(r->ecx & 0xFFFF);
    // infoFails affects this query alone: BuildRom still lists such a mode and VbeSetMode can
    // still set it.
    if (!m || m->infoFails) {
        SetAX(r, kVbeFailed);
        return;
    }
    bool fits = Fits(*m);
    std::uint8_t b[MODEINFO_SIZE] = {};
    std::uint16_t attr = MODEATTR_EXTENDED | MODEATTR_COLOUR | MODEATTR_GRAPHICS;
    // A mode that does not fit is still described in full, just without the supported bit.
    // VbeSetMode applies the same Fits test, so the two answers agree.
    if (fits) attr |= MODEATTR_SUPPORTED;
    if (m->lfb) attr |= MODEATTR_LFB;
    PutLe16(b + MODEINFO_ATTRIBUTES, attr);
    b[MODEINFO_WINA_ATTRIBUTES] = WINATTR_RELOCATABLE | WINATTR_READABLE | WINATTR_WRITABLE;
    b[MODEINFO_WINB_ATTRIBUTES] = 0x00;
    // Granularity equals the window size, so one step of the window position is 64 KiB. VbeWindow
    // multiplies by 65536 on that basis, and the two must change together.
    PutLe16(b + MODEINFO_GRANULARITY, 64);
    PutLe16(b + MODEINFO_WINDOW_SIZE, 64);
    PutLe16(b + MODEINFO_WINA_SEGMENT, VGA_WINDOW_SEGMENT);
    PutLe16(b + MODEINFO_WINB_SEGMENT, 0);
    PutLe32(b + MODEINFO_WINDOW_FUNC, 0);  // none: 4F05h serves
    std::uint64_t line = LineBytes(*m);
    PutLe16(b + MODEINFO_BYTES_PER_LINE, static_cast<std::uint16_t>(line > 0xFFFF ? 0xFFFF : line));
    PutLe16(b + MODEINFO_WIDTH, m->width);
    PutLe16(b + MODEINFO_HEIGHT, m->height);
    b[MODEINFO_CHAR_WIDTH] = 8;
    b[MODEINFO_CHAR_HEIGHT] = 16;
    b[MODEINFO_PLANES] = 1;
    b[MODEINFO_BITS_PER_PIXEL] = m->bpp;
    b[MODEINFO_BANKS] = 1;
    b[MODEINFO_MEMORY_MODEL] = m->bpp == 8 ? MODEL_PACKED_PIXEL : MODEL_DIRECT_COLOUR;
    b[MODEINFO_BANK_SIZE] = 0;
    std::uint64_t frame = line * m->height;
    // When the mode fits, frame is nonzero and at most vsize, so pages is at least 1 and pages - 1
    // below cannot wrap. 640x480 at 8 bits is 307200 bytes; 4 MiB holds 13 such pages, and the
    // field gets 12.
    std::uint64_t pages = fits && frame ? M.vsize / frame : 1;
    b[MODEINFO_IMAGE_PAGES] = static_cast<std::uint8_t>(pages - 1 > 255 ? 255 : pages - 1);
    b[MODEINFO_RESERVED] = 1;
    // red, green, blue, reserved: mask size then field position
    static const std::uint8_t kMasks[4][8] = {
        {5, 10, 5, 5, 5, 0, 1, 15},  // 15 bits
        {5, 11, 6, 5, 5, 0, 0, 0},   // 16 bits
        {8, 16, 8, 8, 8, 0, 0, 0},   // 24 bits
        {8, 16, 8, 8, 8, 0, 8, 24},  // 32 bits
    };
    // Other depths, 8 bits among them, give -1 and leave the mask fields zero.
    int mi = m->bpp == 15 ? 0 : m->bpp == 16 ? 1 : m->bpp == 24 ? 2 : m->bpp == 32 ? 3 : -1;
    if (mi >= 0) std::memcpy(b + MODEINFO_COLOUR_MASKS, kMasks[mi], 8);
    PutLe32(b + MODEINFO_PHYS_BASE, m->lfb ? M.lfbPhys : 0);
    grapher::Plat_CopyTo(BufferOf(r), b, sizeof b);
    SetAX(r, kVbeOk);
}

void VbeSetMode(RealRegs *r) {
    std::uint16_t bx = static_cast<std::uint16_t>(r->ebx);
    bool wantLfb = bx & VBE_MODE_LFB, keep = bx & VBE_MODE_KEEP;
    std::uint16_t number = bx & VBE_MODE_NUMBER;
    if (number < VBE_FIRST_MODE) {
        SetAX(r, !wantLfb && SetBiosMode(number, !keep) ? kVbeOk : kVbeFailed);
        return;
    }
    const VesaMode *m = FindMode(number);
    if (!m || !Fits(*m) || (wantLfb && !m->lfb)) {
        SetAX(r, kVbeFailed);
        return;
    }
    M.kind = DisplayKind::Vesa;
    M.mode = m->number;
    M.width = m->width;
    M.height = m->height;
    M.vesaLfb = wantLfb;
    M.bank = 0;
    if (!keep) ClearVideo();
    ResetDac();
    SetAX(r, kVbeOk);
}

void VbeWindow(RealRegs *r) {
    if (BL(r) != VBE_WINDOW_A) {  // there is no window B
        SetAX(r, kVbeFailed);
        return;
    }
    if (BH(r) == VBE_WINDOW_SET) {
        std::uint32_t pos = r->edx & 0xFFFF;
        // vsize is a multiple of 64 KiB, so an accepted position has a full window of memory
        // behind it. With 4 MiB, positions 0 to 63 pass and 64 fails.
        if (std::uint64_t(pos) * 65536 >= M.vsize) {
            SetAX(r, kVbeFailed);
            return;
        }
        M.bank = pos * 65536;
        SetAX(r, kVbeOk);
    } else if (BH(r) == VBE_WINDOW_GET) {
        SetLow16(r->edx, static_cast<std::uint16_t>(M.bank / 65536));
        SetAX(r, kVbeOk);
    } else {
        SetAX(r, kVbeFailed);
    }
}

void Vbe(RealRegs *r) {
    // Without the extension the BIOS does not know AH = 4Fh and leaves AX as it was, so AL is
    // not 4Fh.
    if (!M.cfg->vesa) return;
    // AH is 4Fh here, so AX names the function.
    switch (static_cast<std::uint16_t>(r->eax)) {
    case VBE_CONTROLLER_INFO: VbeControllerInfo(r); break;
    case VBE_MODE_INFO: VbeModeInfo(r); break;
    case VBE_SET_MODE: VbeSetMode(r); break;
    case VBE_GET_MODE:
        SetLow16(r->ebx, static_cast<std::uint16_t>(M.kind == DisplayKind::Vesa
                                                        ? (M.mode | (M.vesaLfb ? VBE_MODE_LFB : 0))
                                                        : M.mode));
        SetAX(r, kVbeOk);
        break;
    case VBE_WINDOW: VbeWindow(r); break;
    default: break;  // not supported: AL stays the function number
    }
}

// Which font INT 10h AX 1130h points ES:BP at, by BH.
enum : std::uint8_t { kFontInt1F = 0x00, kFontInt43 = 0x01, kFont8x8 = 0x03, kFont8x8Upper = 0x04 };

void FontInfo(RealRegs *r) {
    // conv starts at linear address 0, where the interrupt vectors lie, 4 bytes each with the
    // offset before the segment. Vector 1Fh has its offset at 7Ch and its segment at 7Eh.
    std::uint8_t *ivt = M.conv;
    switch (BH(r)) {
    case kFontInt1F:  // INT 1Fh vector: the upper half of the 8x8 font
        r->es = Le16(ivt + 4 * INT_FONT_UPPER + 2);
        SetLow16(r->ebp, Le16(ivt + 4 * INT_FONT_UPPER));
        break;
    case kFontInt43:
        r->es = Le16(ivt + 4 * INT_FONT_8X8 + 2);
        SetLow16(r->ebp, Le16(ivt + 4 * INT_FONT_8X8));
        break;
    case kFont8x8:
        r->es = VIDEO_ROM_SEGMENT;
        SetLow16(r->ebp, static_cast<std::uint16_t>(kRomFont));
        break;
    case kFont8x8Upper:
        r->es = VIDEO_ROM_SEGMENT;
        // Skips 128 glyphs of 8 bytes to reach character 80h.
        SetLow16(r->ebp, static_cast<std::uint16_t>(kRomFont + 1024));
        break;
    default: break;  // the 8x14 and 8x16 fonts are not in this ROM: ES:BP is left alone
    }
    // Height and row count come from the BIOS data area, so they describe the current text layout
    // and not the font BH asked for.
    SetLow16(r->ecx, Le16(M.conv + BDA_BASE + BDA_CHAR_HEIGHT));
    r->edx = (r->edx & 0xFFFFFF00u) | M.conv[BDA_BASE + BDA_ROWS];
}

}  // namespace

void BuildRom() {
    // Nothing but this writes the ROM, and nothing here writes past the font: the rest stays
    // as zero as the machine's static storage started.
    std::memset(M.rom, 0, kRomFont);
    M.rom[0] = 0x55;  // option ROM signature, 32 KiB
    M.rom[1] = 0xAA;
    M.rom[2] = kRomSize / 512;
    M.rom[3] = 0xCB;  // the entry returns at once: the BIOS itself is high-level code
    RomString(kRomOemString, "VPC VGA/VBE 2.0");
    RomString(kRomVendor, "VPC");
    RomString(kRomProduct, "VBE 2.0 adapter");
    RomString(kRomRevision, "1.0");
    std::uint32_t off = kRomModeList;
    for (const VesaMode &m : *M.modes) {
        if (off + 4 > kRomModeListEnd) break;  // room for the terminator stays
        if (m.number == VBE_LIST_END) continue;
        PutLe16(M.rom + off, m.number);
        off += 2;
    }
    PutLe16(M.rom + off, VBE_LIST_END);
    std::memcpy(M.rom + kRomFont, RomFontSource(), 2048);
}

// The standard VGA palette: the 16 CGA colours, 16 greys, then nine groups of 24 hues (three
// intensities, each at three saturations), and 8 black entries.
void ResetDac() {
    static const std::uint8_t kCga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    static const std::uint8_t kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    std::uint8_t *p = M.dac;
    std::memset(p, 0, 768);
    for (std::size_t i = 0; i < std::size(kCga); ++i) std::memcpy(p + 3 * i, kCga[i], 3);
    const std::size_t grey = std::size(kCga);  // the greys follow the colours
    for (std::size_t i = 0; i < std::size(kGrey); ++i)
        p[3 * (grey + i)] = p[3 * (grey + i) + 1] = p[3 * (grey + i) + 2] = kGrey[i];
    int e = static_cast<int>(grey + std::size(kGrey));
    for (const auto &L : kLevels) {
        for (int h = 0; h < 24; ++h, ++e) {
            int st = h % 4;
            std::uint8_t lo = L[0], hi = L[4], up = L[st], dn = L[4 - st], rgb[3];
            switch (h / 4) {  // blue, magenta, red, yellow, green, cyan and back to blue
            case 0: rgb[0] = up, rgb[1] = lo, rgb[2] = hi; break;
            case 1: rgb[0] = hi, rgb[1] = lo, rgb[2] = dn; break;
            case 2: rgb[0] = hi, rgb[1] = up, rgb[2] = lo; break;
            case 3: rgb[0] = dn, rgb[1] = hi, rgb[2] = lo; break;
            case 4: rgb[0] = lo, rgb[1] = hi, rgb[2] = up; break;
            default: rgb[0] = lo, rgb[1] = dn, rgb[2] = hi; break;
            }
            std::memcpy(p + 3 * e, rgb, 3);
        }
    }
    M.dacWrite = M.dacRead = M.dacComp = M.dacState = 0;
}

bool SetBiosMode(int mode, bool clear) {
    std::uint8_t *b = M.conv + BDA_BASE;
    if (mode == VGA_MODE_TEXT) {
        M.kind = DisplayKind::Text;
        M.width = 80;
        M.height = 25;
        if (clear)
            for (std::uint32_t i = 0; i < kTextSize; i += 2) M.text[i] = 0x20, M.text[i + 1] = 0x07;
        b[BDA_VIDEO_MODE] = VGA_MODE_TEXT;
        PutLe16(b + BDA_COLUMNS, 80);
        PutLe16(b + BDA_PAGE_SIZE, 0x1000);
        b[BDA_ROWS] = 24;
        PutLe16(b + BDA_CHAR_HEIGHT, 16);
    } else if (mode == VGA_MODE_13H) {
        M.kind = DisplayKind::Vga13;
        M.width = 320;
        M.height = 200;
        if (clear) ClearVideo();
        b[BDA_VIDEO_MODE] = VGA_MODE_13H;
        PutLe16(b + BDA_COLUMNS, 40);
        PutLe16(b + BDA_PAGE_SIZE, 0xFA00);
        b[BDA_ROWS] = 24;
        PutLe16(b + BDA_CHAR_HEIGHT, 8);
    } else {
        return false;
    }
    M.mode = static_cast<std::uint16_t>(mode);
    M.vesaLfb = false;
    M.bank = 0;
    PutLe16(b + BDA_PAGE_START, 0);
    std::memset(b + BDA_CURSOR, 0, 16);  // cursor of every page to the top left
    PutLe16(b + BDA_CURSOR_SHAPE, 0x0607);
    b[BDA_ACTIVE_PAGE] = 0;
    ResetDac();
    return true;
}

void VideoBios(RealRegs *r) {
    std::uint8_t *b = M.conv + BDA_BASE;
    switch (AH(r)) {
    case VBIOS_SET_MODE: SetBiosMode(AL(r) & ~VBIOS_MODE_KEEP, !(AL(r) & VBIOS_MODE_KEEP)); break;
    case VBIOS_CURSOR_SHAPE:
        PutLe16(b + BDA_CURSOR_SHAPE, static_cast<std::uint16_t>(r->ecx));
        break;
    case VBIOS_SET_CURSOR: {
        int page = BH(r) & 7;
        b[BDA_CURSOR + 2 * page] = static_cast<std::uint8_t>(r->edx);           // column
        b[BDA_CURSOR + 1 + 2 * page] = static_cast<std::uint8_t>(r->edx >> 8);  // row
        break;
    }
    case VBIOS_GET_CURSOR: {
        int page = BH(r) & 7;
        SetLow16(r->edx, Le16(b + BDA_CURSOR + 2 * page));
        SetLow16(r->ecx, Le16(b + BDA_CURSOR_SHAPE));
        break;
    }
    case VBIOS_GET_MODE:
        SetAX(r, static_cast<std::uint16_t>(b[BDA_COLUMNS] << 8 | b[BDA_VIDEO_MODE]));
        r->ebx = (r->ebx & 0xFFFF00FFu) | (std::uint32_t(b[BDA_ACTIVE_PAGE]) << 8);
        break;
    case VBIOS_FONT:
        if (AL(r) == VBIOS_FONT_INFO) FontInfo(r);
        break;
    case VBIOS_DISPLAY_COMBINATION:
        if (AL(r) == 0x00) {  // display combination: VGA with a colour display
            SetAX(r, 0x001A);
            SetLow16(r->ebx, 0x0008);
        }
        break;
    case VBIOS_VBE: Vbe(r); break;
    default: break;
    }
}

}  // namespace vpc
