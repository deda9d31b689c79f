// bmp_fixture.h -- the 8-bit BMP files the program writes (F12, --shot), read back for the
// end-to-end tests: size, palette as stored and colour indexes with the top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testbmp {

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> index;  // top row first
    std::uint8_t pal[256][3] = {};    // r, g, b as stored (DAC components times 4)
    // The colour of a pixel as the file stores it, 0xRRGGBB.
    std::uint32_t At(int x, int y) const {
        const std::uint8_t *c = pal[index[static_cast<std::size_t>(y) * w + x]];
        return (static_cast<std::uint32_t>(c[0]) << 16) | (c[1] << 8) | c[2];
    }
};

// The little-endian 32-bit field at o (the caller has checked the size).
inline std::uint32_t U32(const std::string &b, std::size_t o) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 3])) << 24;
}

// A bottom-up 8-bit file's bytes as a picture; false for anything else or a cut file.  The
// offsets are the format's own numbers, not common/bmp8.h's names, so that a wrong name
// there cannot hide behind a reader that shares it.
inline bool Read(const std::string &b, Picture *s) {
    if (b.size() < 1078 || b.compare(0, 2, "BM") != 0 || (U32(b, 28) & 0xFFFF) != 8) return false;
    const std::uint32_t off = U32(b, 10);
    s->w = static_cast<int>(U32(b, 18));
    s->h = static_cast<int>(U32(b, 22));
    if (s->w <= 0 || s->h <= 0) return false;
    const std::size_t pitch = (static_cast<std::size_t>(s->w) + 3) & ~std::size_t(3);
    if (off + pitch * s->h > b.size()) return false;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) s->pal[i][k] = static_cast<std::uint8_t>(b[54 + 4 * i + 2 - k]);
    s->index.resize(static_cast<std::size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            s->index[static_cast<std::size_t>(y) * s->w + x] =
                static_cast<std::uint8_t>(b[off + pitch * (s->h - 1 - y) + x]);
    return true;
}

}  // namespace testbmp
