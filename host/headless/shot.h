// shot.h -- --shot: the presented frame written to a file, as a PNG through the window's
// renderer or as a BMP of colour indexes the way F12 writes it, never as a half file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/options.h"
#include "pc/machine.h"

namespace host {

struct ShotSpec {
    std::string path;
    ShotFormat format = ShotFormat::Png;
    int scale = 1;        // whole-number factor, 1-kMaxScale
    bool aspect = false;  // PNG only: 4:3 of the width, as the window shows it
};

// The size of the picture written for a frame of fw x fh: the window's size at that scale,
// (fw * 3 + 2) / 4 rows of height per scale step with aspect.
void Shot_Size(int fw, int fh, const ShotSpec &spec, int *w, int *h);

// Writes the display to spec.path: first to a temporary file beside it, which is renamed
// over the path only when everything was written, so a failed write leaves no half file and
// nothing but a regular file is ever replaced.  1, or 0 with one line (no newline) in *error
// and the temporary file removed.
int Shot_Write(const vpc::DisplayState &d, const ShotSpec &spec, std::string *error);

// The BMP of a palettised picture (bottom row first, rows padded to 4 bytes, the palette's
// 6-bit components times 4), its pixels replicated scale times each way: F12's layout.
// 1, or 0 when a write failed.
int Shot_WriteBmp(std::FILE *f, const std::uint8_t *indexes, int fw, int fh,
                  const std::uint8_t *dac6, int scale);

// The RGB rows of the PNG (the rendered frame blown up as the window does it), one at a
// time: row y of the picture, w * 3 bytes, for a rendered RGBA frame of fw x fh.
void Shot_RgbRow(const std::uint8_t *rgba, int fw, int fh, const ShotSpec &spec, int y,
                 std::uint8_t *row);

// png.cpp (native builds with libpng): writes w x h RGB rows, asking row(y, buffer) for each,
// to an open file.  1, or 0 with libpng's reason in *error.
typedef void (*ShotRowFn)(void *ctx, int y, std::uint8_t *row);
int Shot_WritePng(std::FILE *f, int w, int h, ShotRowFn row, void *ctx, std::string *error);

}  // namespace host
