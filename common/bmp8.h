// bmp8.h -- the head of an uncompressed 256-colour BMP as grapher's screenshots have always
// been written: shared by the program's F12 writer and the host's --shot, which must agree
// byte for byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/le.h"

namespace common {

enum : std::uint32_t {
    BMP8_HEADER_BYTES = 54,    // file header and the 40-byte information header
    BMP8_PALETTE_BYTES = 1024, // 256 entries of blue, green, red, 0
    BMP8_PIXEL_OFFSET = BMP8_HEADER_BYTES + BMP8_PALETTE_BYTES
};

// Bytes a row takes in the file: rows are padded to four bytes.
inline std::uint32_t Bmp8_Stride(std::uint32_t w) { return (w + 3) & ~3u; }

// The 54-byte header of a w x h picture, rows bottom-up, 8 bits a pixel, uncompressed.
inline void Bmp8_Header(std::uint8_t *hdr, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t image = Bmp8_Stride(w) * h;
    std::memset(hdr, 0, BMP8_HEADER_BYTES);
    hdr[0] = 'B';
    hdr[1] = 'M';
    PutLe32(hdr + 2, BMP8_PIXEL_OFFSET + image);
    PutLe32(hdr + 10, BMP8_PIXEL_OFFSET);
    PutLe32(hdr + 14, 40);
    PutLe32(hdr + 18, w);
    PutLe32(hdr + 22, h);
    PutLe16(hdr + 26, 1);
    PutLe16(hdr + 28, 8);
    PutLe32(hdr + 34, image);
}

// The palette from 6-bit red, green, blue components, each stored as c x 4 (as the DAC's
// values always were written); a null palette is all black.
inline void Bmp8_Palette(std::uint8_t *pal, const std::uint8_t *rgb6) {
    std::memset(pal, 0, BMP8_PALETTE_BYTES);
    if (!rgb6) return;
    for (int i = 0; i < 256; ++i) {
        pal[4 * i] = static_cast<std::uint8_t>(rgb6[3 * i + 2] * 4);
        pal[4 * i + 1] = static_cast<std::uint8_t>(rgb6[3 * i + 1] * 4);
        pal[4 * i + 2] = static_cast<std::uint8_t>(rgb6[3 * i] * 4);
    }
}

}  // namespace common
