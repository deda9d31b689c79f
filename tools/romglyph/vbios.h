// vbios.h -- runs a VGA BIOS option ROM image in a real-mode x86 emulator and asks it for
// its 8x8 character set, the way a DOS program asks the card's own BIOS.
#ifndef ROMGLYPH_VBIOS_H
#define ROMGLYPH_VBIOS_H

#include <cstdint>
#include <string>
#include <vector>

namespace romglyph {

// One half of the 8x8 font as INT 10h AX=1130h returned it: the address in ES:BP and the
// 128 glyphs (1024 bytes) found there.
struct FontHalf {
    uint16_t seg;
    uint16_t off;
    uint8_t bytes[1024];
};

// Instructions allowed for each run (the ROM's own initialisation, each INT 10h call).
// SeaBIOS's VGA BIOS needs about 280,000 to initialise and a few hundred per call, so a
// ROM still running after this many is taken as hung.
constexpr uint64_t kVB_InstrBudget = 10000000;

// Largest image that fits between 0xC0000 and the end of the first megabyte.
constexpr size_t kVB_MaxRomSize = 0x40000;

// Runs the ROM's initialisation, then INT 10h AX=1130h with BH=03h (characters 0-127) and
// BH=04h (characters 128-255).  Returns 1 and fills both halves, or 0 with a one-line reason
// in *err (which includes the tail of the ROM's own debug log where it wrote one).
// The image must start with the 55h AAh signature; the caller checks it so it can say so.
int VB_ReadFont(const std::vector<uint8_t> &rom, FontHalf *low, FontHalf *high, std::string *err);

}  // namespace romglyph

#endif
