// bmp8.h -- the BMP format, every field of its two headers named once by offset and size,
// and the head of an uncompressed 256-colour BMP as grapher's screenshots have always been
// written: shared by the program's reader and F12 writer, the host's --shot (which must agree
// with F12 byte for byte) and sheetpack.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/le.h"

namespace common {

// One field of the headers: where it starts, counted from the first byte of the file, and
// how many bytes it takes.  Every field is little-endian.
struct BmpField {
    std::uint32_t offset, size;
};

// The file header.
inline constexpr BmpField BMP_SIGNATURE{0, 2};      // the two bytes "BM"
inline constexpr BmpField BMP_FILE_SIZE{2, 4};      // bytes in the whole file
inline constexpr BmpField BMP_RESERVED{6, 4};       // 0
inline constexpr BmpField BMP_PIXEL_OFFSET{10, 4};  // where the first pixel row starts
// The information header.
inline constexpr BmpField BMP_INFO_SIZE{14, 4};          // its own size: 40, or more
inline constexpr BmpField BMP_WIDTH{18, 4};              // pixels a row, signed
inline constexpr BmpField BMP_HEIGHT{22, 4};             // rows, signed; > 0: bottom row first
inline constexpr BmpField BMP_PLANES{26, 2};             // 1
inline constexpr BmpField BMP_BITS{28, 2};               // BMP8_BITS or BMP24_BITS here
inline constexpr BmpField BMP_COMPRESSION{30, 4};        // BMP_UNCOMPRESSED
inline constexpr BmpField BMP_IMAGE_SIZE{34, 4};         // bytes of pixel rows
inline constexpr BmpField BMP_XRES{38, 4};               // pixels a metre
inline constexpr BmpField BMP_YRES{42, 4};               // pixels a metre
inline constexpr BmpField BMP_COLOURS_USED{46, 4};       // palette entries; 0: all 256
inline constexpr BmpField BMP_COLOURS_IMPORTANT{50, 4};  // 0: all

enum : std::uint32_t {
    BMP_FILE_HEADER_BYTES = 14,
    BMP_INFO_HEADER_BYTES = 40,  // the size the information header has in every file written
    BMP_HEADER_BYTES = BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES,
    BMP_MAGIC = 0x4D42,  // "BM" as the signature field's value
    BMP_UNCOMPRESSED = 0,
    BMP8_BITS = 8,    // bits a pixel of a palettised file
    BMP24_BITS = 24,  // and of a true-colour one: blue, green, red
    BMP24_PIXEL_BYTES = 3,
    BMP_ROW_ALIGN = 4,  // every pixel row is padded to a multiple of 4 bytes
    // A palette entry: blue, green, red and a 0, from the end of the information header.
    BMP_PAL_BLUE = 0,
    BMP_PAL_GREEN = 1,
    BMP_PAL_RED = 2,
    BMP_PAL_ENTRY_BYTES = 4,
    BMP8_COLOURS = 256,
    BMP8_PALETTE_BYTES = BMP8_COLOURS * BMP_PAL_ENTRY_BYTES,
    BMP8_PIXEL_OFFSET = BMP_HEADER_BYTES + BMP8_PALETTE_BYTES
};

static_assert(BMP_PIXEL_OFFSET.offset + BMP_PIXEL_OFFSET.size == BMP_FILE_HEADER_BYTES &&
                  BMP_COLOURS_IMPORTANT.offset + BMP_COLOURS_IMPORTANT.size == BMP_HEADER_BYTES,
              "the fields fill the two headers");

// The value of field f from its own bytes, as read on their own from a file.
inline std::uint32_t Bmp_Value(const std::uint8_t *bytes, BmpField f) {
    return f.size == 2 ? Le16(bytes) : Le32(bytes);
}
// The value of field f of the headers at h.
inline std::uint32_t Bmp_Get(const std::uint8_t *h, BmpField f) {
    return Bmp_Value(h + f.offset, f);
}
// A signed field (the width and the height).
inline std::int32_t Bmp_GetSigned(const std::uint8_t *h, BmpField f) {
    return static_cast<std::int32_t>(Bmp_Get(h, f));
}
inline void Bmp_Put(std::uint8_t *h, BmpField f, std::uint32_t v) {
    if (f.size == 2)
        PutLe16(h + f.offset, static_cast<std::uint16_t>(v));
    else
        PutLe32(h + f.offset, v);
}

// Rows padded to BMP_ROW_ALIGN bytes: the bytes a row of this many bytes takes in the file.
inline std::uint64_t Bmp_RowBytes(std::uint64_t bytes) {
    return (bytes + BMP_ROW_ALIGN - 1) / BMP_ROW_ALIGN * BMP_ROW_ALIGN;
}
// Bytes an 8-bit row of w pixels takes in the file.
inline std::uint32_t Bmp8_Stride(std::uint32_t w) {
    return static_cast<std::uint32_t>(Bmp_RowBytes(w));
}

// The headers of an uncompressed w x h picture of `bits` a pixel, rows bottom-up, its pixels
// at pixelOffset (after the palette, if it has one); every other field 0.
inline void Bmp_Header(std::uint8_t *hdr, std::uint32_t w, std::uint32_t h, std::uint32_t bits,
                       std::uint32_t pixelOffset, std::uint32_t imageBytes) {
    std::memset(hdr, 0, BMP_HEADER_BYTES);
    Bmp_Put(hdr, BMP_SIGNATURE, BMP_MAGIC);
    Bmp_Put(hdr, BMP_FILE_SIZE, pixelOffset + imageBytes);
    Bmp_Put(hdr, BMP_PIXEL_OFFSET, pixelOffset);
    Bmp_Put(hdr, BMP_INFO_SIZE, BMP_INFO_HEADER_BYTES);
    Bmp_Put(hdr, BMP_WIDTH, w);
    Bmp_Put(hdr, BMP_HEIGHT, h);
    Bmp_Put(hdr, BMP_PLANES, 1);
    Bmp_Put(hdr, BMP_BITS, bits);
    Bmp_Put(hdr, BMP_COMPRESSION, BMP_UNCOMPRESSED);
    Bmp_Put(hdr, BMP_IMAGE_SIZE, imageBytes);
}

// The 54-byte header of a w x h picture, rows bottom-up, 8 bits a pixel, uncompressed.
inline void Bmp8_Header(std::uint8_t *hdr, std::uint32_t w, std::uint32_t h) {
    Bmp_Header(hdr, w, h, BMP8_BITS, BMP8_PIXEL_OFFSET, Bmp8_Stride(w) * h);
}

// The palette from 6-bit red, green, blue components, each stored as c x 4 (as the DAC's
// values always were written); a null palette is all black.
inline void Bmp8_Palette(std::uint8_t *pal, const std::uint8_t *rgb6) {
    std::memset(pal, 0, BMP8_PALETTE_BYTES);
    if (!rgb6) return;
    for (std::uint32_t i = 0; i < BMP8_COLOURS; ++i) {
        std::uint8_t *e = pal + BMP_PAL_ENTRY_BYTES * i;
        e[BMP_PAL_BLUE] = static_cast<std::uint8_t>(rgb6[3 * i + 2] * 4);
        e[BMP_PAL_GREEN] = static_cast<std::uint8_t>(rgb6[3 * i + 1] * 4);
        e[BMP_PAL_RED] = static_cast<std::uint8_t>(rgb6[3 * i] * 4);
    }
}

}  // namespace common
