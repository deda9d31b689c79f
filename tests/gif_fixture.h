// gif_fixture.h -- reads a GIF back for the tests of --record, through giflib's own reader,
// and lays its frames over each other as a viewer shows them.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testgif {

struct GifFrame {
    // Copied from giflib's record, so its ColorMap pointer belongs to the open file and must not
    // be followed once Decode has closed it; local keeps the one fact needed from it.
    GifImageDesc desc;
    bool local;
    // In hundredths of a second, the unit GIF stores.
    int delay;
    std::vector<std::uint8_t> picture;  // the whole screen after this frame, RGB
};

struct Gif {
    // Stays false when the file cannot be opened or parsed, and the other fields then keep their
    // defaults.
    bool ok = false;
    int w = 0, h = 0;
    std::string version;
    bool loops = false;
    std::vector<GifFrame> frames;
    int Total() const {
        int t = 0;
        for (const GifFrame &f : frames) t += f.delay;
        return t;
    }
};

// Decodes a GIF file with giflib and lays its frames over each other, as a viewer does.
inline Gif Decode(const std::string &path) {
    Gif g;
    int err = 0;
    GifFileType *f = DGifOpenFileName(path.c_str(), &err);
    if (!f) return g;
    if (DGifSlurp(f) != GIF_OK) {
        DGifCloseFile(f, &err);
        return g;
    }
    g.w = f->SWidth;
    g.h = f->SHeight;
    // The six signature bytes are read straight from the file; the seventh byte of head stays zero
    // and ends the string.
    if (std::FILE *raw = std::fopen(path.c_str(), "rb")) {
        char head[7] = {0};
        if (std::fread(head, 1, 6, raw) == 6) g.version = head;
        std::fclose(raw);
    }
    // giflib hangs an extension on the image that follows it, and only those after the last image
    // land here, so the loop block is looked for in both places.
    for (int i = 0; i < f->ExtensionBlockCount; ++i) {
        const ExtensionBlock &e = f->ExtensionBlocks[i];
        if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
            std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0)
            g.loops = true;
    }
    // Starts black and is never cleared between frames, which is right only for the disposal mode
    // expected below.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.w) * g.h * 3, 0);
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage &im = f->SavedImages[i];
        for (int k = 0; k < im.ExtensionBlockCount; ++k) {
            const ExtensionBlock &e = im.ExtensionBlocks[k];
            if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0)
                g.loops = true;
        }
        GraphicsControlBlock gcb{};
        EXPECT_EQ(DGifSavedExtensionToGCB(f, i, &gcb), GIF_OK) << "frame " << i;
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        // A frame's own colour map wins over the file's global one.
        const ColorMapObject *map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : f->SColorMap;
        const GifImageDesc &r = im.ImageDesc;
        for (int y = 0; y < r.Height; ++y)
            for (int x = 0; x < r.Width; ++x) {
                const GifColorType c = map->Colors[im.RasterBits[y * r.Width + x]];
                // On a screen 320 wide, the first pixel of a frame at Left 10, Top 2 lands at (2 *
                // 320 + 10) * 3 = 1950.
                std::uint8_t *p =
                    &canvas[(static_cast<std::size_t>(r.Top + y) * g.w + r.Left + x) * 3];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        // The canvas is copied, so later frames leave this picture as it is.
        g.frames.push_back(GifFrame{r, r.ColorMap != nullptr, gcb.DelayTime, canvas});
    }
    DGifCloseFile(f, &err);
    g.ok = true;
    return g;
}

}  // namespace testgif
