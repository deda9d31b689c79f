// png_fixture.h -- reads a PNG back for the tests of --shot, through libpng's simple API:
// whatever the file's colour type, the pixels come out as 8-bit RGB.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testpng {

struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;  // w * h * 3, top row first
    std::uint32_t At(int x, int y) const {
        const std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        return (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    }
};

inline bool Read(const std::string &path, Image *out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    out->w = static_cast<int>(img.width);
    out->h = static_cast<int>(img.height);
    out->rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

}  // namespace testpng
