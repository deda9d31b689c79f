// png.cpp -- the PNG writer of --shot, over libpng; compiled only where libpng is (the
// native build), so the web page builds without it.

#include <png.h>

#include <csetjmp>
#include <string>

#include "host/headless/shot.h"

namespace host {

namespace {

// libpng reports errors through a callback that must not return: the message is kept and
// the write unwinds to the setjmp below.
void OnPngError(png_structp png, png_const_charp msg) {
    std::string *err = static_cast<std::string *>(png_get_error_ptr(png));
    if (err) *err = msg ? msg : "libpng error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The part between setjmp and the last libpng call keeps no C++ objects of its own, so the
// longjmp skips no destructor.
int WriteRows(png_structp png, png_infop info, std::FILE *f, int w, int h, ShotRowFn row, void *ctx,
              png_bytep buf) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A plot is long runs of one colour and rows much like the row above: left unfiltered
    // and packed at one of zlib's fast levels it takes a few more bytes than libpng's default
    // (every filter tried on every row, then level 6) in well under half the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        row(ctx, y, buf);
        png_write_row(png, buf);
    }
    png_write_end(png, info);
    return 1;
}

}  // namespace

int Shot_WritePng(std::FILE *f, int w, int h, ShotRowFn row, void *ctx, std::string *error) {
    if (w <= 0 || h <= 0) {
        *error = "empty picture";
        return 0;
    }
    std::string why;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnPngError, OnPngWarning);
    if (!png) {
        *error = "out of memory";
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return 0;
    }
    std::string buf(static_cast<std::size_t>(w) * 3, '\0');
    int ok = WriteRows(png, info, f, w, h, row, ctx, reinterpret_cast<png_bytep>(&buf[0]));
    png_destroy_write_struct(&png, &info);
    if (!ok) *error = why.empty() ? "libpng error" : why;
    return ok;
}

}  // namespace host
