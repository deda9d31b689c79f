// shot.cpp -- --shot: the presented frame as a BMP of colour indexes (F12's layout) or a PNG
// of the rendered frame at the window's size, written whole or not at all (common/outfile).

#include "host/headless/shot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/bmp8.h"
#include "common/outfile.h"
#include "host/render.h"

namespace host {

namespace {

// A regular file, or nothing: the only things a shot may take the place of.
bool Replaceable(const std::string &path, std::string *error) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        *error = "cannot write shot '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    *error = "shot '" + path + "' exists and is not a regular file; it is left alone";
    return false;
}

struct PngRows {
    const std::uint8_t *rgba;
    int fw, fh;
    const ShotSpec *spec;
};

void PngRow(void *ctx, int y, std::uint8_t *row) {
    const PngRows *p = static_cast<const PngRows *>(ctx);
    Shot_RgbRow(p->rgba, p->fw, p->fh, *p->spec, y, row);
}

}  // namespace

void Shot_Size(int fw, int fh, const ShotSpec &spec, int *w, int *h) {
    int s = spec.scale > 0 ? spec.scale : 1;
    *w = fw * s;
    *h = (spec.aspect ? (fw * 3 + 2) / 4 : fh) * s;
}

int Shot_WriteBmp(std::FILE *f, const std::uint8_t *indexes, int fw, int fh,
                  const std::uint8_t *dac6, int scale) {
    if (scale < 1) scale = 1;
    const std::uint32_t w = static_cast<std::uint32_t>(fw) * scale;
    const std::uint32_t h = static_cast<std::uint32_t>(fh) * scale;
    const std::uint32_t stride = common::Bmp8_Stride(w);
    // The DAC holds 6-bit components, so this is F12's palette of the same display.
    std::uint8_t hdr[common::BMP8_PIXEL_OFFSET];
    common::Bmp8_Header(hdr, w, h);
    common::Bmp8_Palette(hdr + common::BMP_HEADER_BYTES, dac6);
    if (std::fwrite(hdr, 1, sizeof hdr, f) != sizeof hdr) return 0;
    std::vector<std::uint8_t> row(stride, 0);
    for (std::uint32_t r = h; r-- > 0;) {
        const std::uint8_t *src = indexes + static_cast<std::size_t>(r / scale) * fw;
        for (std::uint32_t x = 0; x < w; ++x) row[x] = src[x / scale];
        if (std::fwrite(row.data(), 1, stride, f) != stride) return 0;
    }
    return 1;
}

// The window shows a frame blown up by whole numbers; where the shown height is not a whole
// multiple (4:3), it first blows the frame up nearest-neighbour past the shown size and lets
// the linear filter take it down.  The width is always a whole multiple here, so only rows
// blend: output row y samples the blow-up at its centre, between two of its rows.
void Shot_RgbRow(const std::uint8_t *rgba, int fw, int fh, const ShotSpec &spec, int y,
                 std::uint8_t *row) {
    int w, h;
    Shot_Size(fw, fh, spec, &w, &h);
    const int s = w / fw;
    int r0 = 0, r1 = 0;
    double t = 0;
    if (h % fh == 0) {
        r0 = r1 = y / (h / fh);
    } else {
        const int ny = (h + fh - 1) / fh, bigH = fh * ny;
        double v = (y + 0.5) * bigH / h - 0.5;
        if (v < 0) v = 0;
        int b0 = static_cast<int>(std::floor(v));
        int b1 = b0 + 1 < bigH ? b0 + 1 : bigH - 1;
        t = v - b0;
        r0 = b0 / ny;
        r1 = b1 / ny;
    }
    const std::uint8_t *a = rgba + static_cast<std::size_t>(r0) * fw * 4;
    const std::uint8_t *b = rgba + static_cast<std::size_t>(r1) * fw * 4;
    if (t == 0) {  // a whole row of the blow-up: its bytes as they are, no blending to round
        for (int sx = 0; sx < fw; ++sx) {
            const std::uint8_t *p = a + sx * 4;
            for (int k = 0; k < s; ++k, row += 3) {
                row[0] = p[0];
                row[1] = p[1];
                row[2] = p[2];
            }
        }
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int sx = x / s;
        for (int c = 0; c < 3; ++c) {
            double v = a[sx * 4 + c] * (1 - t) + b[sx * 4 + c] * t;
            row[x * 3 + c] = static_cast<std::uint8_t>(std::lround(v));
        }
    }
}

int Shot_Write(const vpc::DisplayState &d, const ShotSpec &spec, std::string *error) {
    if (!Replaceable(spec.path, error)) return 0;

    // The picture first: nothing is created for a display that cannot be shown.
    IndexFrame idx;
    RenderFrame rgb;
    bool shown = spec.format == ShotFormat::Bmp ? Render_Indexes(d, vpc::RomFont8x8(), &idx) != 0
                                                : Render_Display(d, vpc::RomFont8x8(), &rgb) != 0;
    if (!shown || d.dac == nullptr) {
        *error = "cannot write shot '" + spec.path + "': the display shows no picture";
        return 0;
    }

    common::OutFile out;
    if (!common::Out_Open(&out, spec.path.c_str())) {
        *error = "cannot write shot '" + spec.path + "': " + std::strerror(out.err);
        return 0;
    }

    std::string why;
    int ok;
    errno = 0;
    if (spec.format == ShotFormat::Bmp) {
        ok = Shot_WriteBmp(out.f, idx.indexes.data(), idx.width, idx.height, d.dac, spec.scale);
    } else {
        int w, h;
        Shot_Size(rgb.width, rgb.height, spec, &w, &h);
        PngRows rows{rgb.rgba.data(), rgb.width, rgb.height, &spec};
        ok = Shot_WritePng(out.f, w, h, PngRow, &rows, &why);
    }
    int e = errno;
    if (!ok) {
        common::Out_Abort(&out);
    } else if (!Replaceable(spec.path, error)) {
        // Something other than a file took the name while the shot was being written.
        common::Out_Abort(&out);
        return 0;
    } else if (!common::Out_Commit(&out)) {
        ok = 0;
        e = out.err;
    }
    if (!ok) {
        *error = "cannot write shot '" + spec.path + "': " +
                 (e > 0         ? std::string(std::strerror(e))
                  : why.empty() ? "write error"
                                : why);
        return 0;
    }
    return 1;
}

}  // namespace host
