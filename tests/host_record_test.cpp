// host_record_test.cpp -- --record's GIF, read back with giflib's reader: one frame per
// change of the picture, each the rectangle that changed, its own colour table where the
// palette is not the first frame's, delays that add up to the clock's time, the limits, and
// the file written whole or not at all.

#include "host/record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gif_fixture.h"
#include "host/render.h"

namespace {

using testgif::Decode;
using testgif::Gif;
using testgif::GifFrame;

// A frame as the machine's display holds it: palette indexes and a 6-bit DAC.
struct Frame {
    int w = 320, h = 200;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> dac;
    Frame(int fw = 320, int fh = 200)
        : w(fw), h(fh), pixels(static_cast<std::size_t>(fw) * fh), dac(768) {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                dac[i * 3 + c] = static_cast<std::uint8_t>((i * (c + 1) * 7) & 63);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y) * w + x] =
                    static_cast<std::uint8_t>((x / 8 + y / 8) % 5);
    }
    std::uint8_t &At(int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x]; }
    vpc::DisplayState State() const {
        vpc::DisplayState d{};
        d.kind = w == 320 && h == 200 ? vpc::DisplayKind::Vga13 : vpc::DisplayKind::Vesa;
        d.width = w;
        d.height = h;
        d.mode = 0x13;
        d.pixels = pixels.data();
        d.dac = dac.data();
        return d;
    }
};

// The picture as the renderer shows it: 8-bit RGB per pixel.
std::vector<std::uint8_t> Shown(const vpc::DisplayState &d) {
    host::RenderFrame f;
    EXPECT_EQ(host::Render_Display(d, vpc::RomFont8x8(), &f), 1);
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < f.rgba.size(); i += 4)
        rgb.insert(rgb.end(), &f.rgba[i], &f.rgba[i] + 3);
    return rgb;
}

std::string TempPath(const std::string &name) {
    return testing::TempDir() + "host_record_" + std::to_string(getpid()) + "_" + name;
}

// What the recording said, line by line.
struct Log {
    std::FILE *f = std::tmpfile();
    ~Log() {
        if (f) std::fclose(f);
    }
    std::string Text() {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) s += buf;
        return s;
    }
};

TEST(Record, OneFramePerChangeOfThePictureEachItsChangedRectangle) {
    const std::string path = TempPath("changes.gif");
    Log log;
    host::Rec_Start(path, log.f);
    Frame a;
    std::vector<vpc::DisplayState> shown;  // what each GIF frame must show
    host::Rec_Frame(a.State(), 1.0);
    shown.push_back(a.State());
    host::Rec_Frame(a.State(), 1.1);  // the same picture: no frame
    Frame b = a;
    b.At(10, 20) = 7;
    b.At(30, 5) = 9;
    host::Rec_Frame(b.State(), 1.25);
    shown.push_back(b.State());
    Frame c = b;
    c.dac[200 * 3] ^= 1;  // an entry no pixel shows: the picture is the same
    host::Rec_Frame(c.State(), 1.3);
    Frame d = c;
    d.dac[7 * 3 + 1] ^= 32;  // the colour of the one pixel of index 7
    host::Rec_Frame(d.State(), 1.5);
    shown.push_back(d.State());
    Frame e = b;  // the first palette back
    host::Rec_Frame(e.State(), 1.6);
    shown.push_back(e.State());
    EXPECT_EQ(host::Rec_Finish(2.0), 1);

    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.version, "GIF89a");
    EXPECT_TRUE(g.loops);
    EXPECT_EQ(g.w, 320);
    EXPECT_EQ(g.h, 200);
    ASSERT_EQ(g.frames.size(), shown.size());
    struct Want {
        int x, y, w, h;
        bool local;
        int delay;
    } want[] = {{0, 0, 320, 200, false, 25},
                {10, 5, 21, 16, false, 25},
                {10, 20, 1, 1, true, 10},
                {10, 20, 1, 1, false, 40}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const GifFrame &f = g.frames[i];
        EXPECT_EQ(f.desc.Left, want[i].x) << i;
        EXPECT_EQ(f.desc.Top, want[i].y) << i;
        EXPECT_EQ(f.desc.Width, want[i].w) << i;
        EXPECT_EQ(f.desc.Height, want[i].h) << i;
        EXPECT_EQ(f.local, want[i].local) << i;
        EXPECT_EQ(f.delay, want[i].delay) << i;
        EXPECT_TRUE(f.picture == Shown(shown[i])) << "frame " << i << " shows another picture";
    }
    EXPECT_EQ(log.Text(), "grapher: recorded '" + path + "': 4 frames, 1.00 s\n");
    std::remove(path.c_str());
}

// Frames at 70 Hz are 1.43 hundredths apart: each delay is whole, and the running total is
// the clock's time rounded, so nothing is lost however many frames there are.
TEST(Record, DelaysCarryTheirRemaindersSoTheTotalIsTheClocks) {
    const std::string path = TempPath("carry.gif");
    host::Rec_Start(path, nullptr);
    Frame f;
    const double t0 = 0.123456;
    const int n = 700;
    for (int k = 0; k < n; ++k) {
        f.At(k % 320, (k / 320) % 200) ^= 1;
        host::Rec_Frame(f.State(), t0 + k / 70.0);
    }
    const double end = t0 + (n - 1) / 70.0 + 0.004;
    ASSERT_EQ(host::Rec_Finish(end), 1);
    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.frames.size(), static_cast<std::size_t>(n));
    long long sum = 0;
    for (int k = 0; k + 1 < n; ++k) {
        sum += g.frames[k].delay;
        EXPECT_TRUE(g.frames[k].delay == 1 || g.frames[k].delay == 2) << k;
        ASSERT_EQ(sum, std::llround((k + 1) / 70.0 * 100)) << "after frame " << k;
    }
    EXPECT_EQ(g.Total(), std::llround((end - t0) * 100));
    std::remove(path.c_str());
}

TEST(Record, StopsAtTenMinutesAndTheRunGoesOn) {
    const std::string path = TempPath("long.gif");
    Log log;
    host::Rec_Start(path, log.f);
    Frame f;
    const double at[] = {5, 105, 604, 655, 705};
    for (double t : at) {
        f.At(0, 0) ^= 1;
        host::Rec_Frame(f.State(), t);
    }
    EXPECT_FALSE(host::Rec_Taking());
    ASSERT_EQ(host::Rec_Finish(900), 1);
    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.frames.size(), 3u);
    EXPECT_EQ(g.frames[0].delay, 10000);
    EXPECT_EQ(g.frames[1].delay, 49900);
    EXPECT_EQ(g.frames[2].delay, 100);
    EXPECT_EQ(g.Total(), 60000);
    EXPECT_EQ(log.Text(),
              "grapher: the recording stopped at its limit of 600 s; the run goes on\n"
              "grapher: recorded '" +
                  path + "': 3 frames, 600.00 s\n");
    std::remove(path.c_str());
}

// Noise compresses to more than it is: the frames that fit are kept, whole, and the file
// stays within the limit.
TEST(Record, StopsAtItsByteLimitWithWholeFrames) {
    const std::string path = TempPath("big.gif");
    Log log;
    host::Rec_Start(path, log.f);
    Frame f(1280, 1024);
    std::uint32_t s = 12345;
    int fed = 0;
    for (; fed < 100 && host::Rec_Taking(); ++fed) {
        for (std::uint8_t &p : f.pixels) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            p = static_cast<std::uint8_t>(s);
        }
        host::Rec_Frame(f.State(), fed * 0.5);
    }
    ASSERT_FALSE(host::Rec_Taking()) << "100 frames of noise fit in 64 MiB";
    const std::uint64_t kept = host::Rec_Frames();
    ASSERT_EQ(host::Rec_Finish(100), 1);
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    EXPECT_LE(size, 64l << 20);
    EXPECT_GT(size, 60l << 20);
    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.frames.size(), kept);
    // The frame that did not fit is not there: the last one kept was the one before it.
    EXPECT_EQ(kept, static_cast<std::uint64_t>(fed - 2));
    EXPECT_EQ(g.Total(), static_cast<int>(kept) * 50);
    EXPECT_EQ(log.Text(),
              "grapher: the recording stopped at its limit of 64 MiB; the run goes on\n"
              "grapher: recorded '" +
                  path + "': " + std::to_string(kept) + " frames, " + std::to_string(kept / 2) +
                  (kept % 2 ? ".50" : ".00") + " s\n");
    std::remove(path.c_str());
}

TEST(Record, AModeChangeToAnotherSizeEndsItThere) {
    const std::string path = TempPath("mode.gif");
    Log log;
    host::Rec_Start(path, log.f);
    Frame small, large(640, 400);
    host::Rec_Frame(small.State(), 0.5);
    small.At(3, 3) ^= 1;
    host::Rec_Frame(small.State(), 0.75);
    host::Rec_Frame(large.State(), 1.0);
    EXPECT_FALSE(host::Rec_Taking());
    host::Rec_Frame(small.State(), 1.5);  // back: the recording has ended
    ASSERT_EQ(host::Rec_Finish(3.0), 1);
    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.w, 320);
    EXPECT_EQ(g.h, 200);
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.Total(), 50);
    EXPECT_EQ(log.Text(),
              "grapher: the recording stopped at a change to a 640x400 frame (the GIF keeps "
              "320x200); the run goes on\ngrapher: recorded '" +
                  path + "': 2 frames, 0.50 s\n");
    std::remove(path.c_str());
}

// The text screen is recorded as the renderer draws it.
TEST(Record, TheTextScreenAsTheRendererDrawsIt) {
    const std::string path = TempPath("text.gif");
    host::Rec_Start(path, nullptr);
    std::vector<std::uint8_t> cells(80 * 25 * 2);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<std::uint8_t>('A' + i % 26);
        cells[i + 1] = static_cast<std::uint8_t>(0x07 + (i % 7) * 16);
    }
    Frame pal;
    vpc::DisplayState d{};
    d.kind = vpc::DisplayKind::Text;
    d.width = 80;
    d.height = 25;
    d.mode = 3;
    d.text = cells.data();
    d.dac = pal.dac.data();
    d.cursorX = 4;
    d.cursorY = 2;
    host::Rec_Frame(d, 0);
    ASSERT_EQ(host::Rec_Finish(1), 1);
    const Gif g = Decode(path);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(g.w, 640);
    EXPECT_EQ(g.h, 400);
    EXPECT_TRUE(g.frames[0].picture == Shown(d));
    std::remove(path.c_str());
}

TEST(Record, WrittenWholeOrNotAtAllAndNothingForNoFrames) {
    const std::string missing = TempPath("nodir") + "/lost.gif";
    Log log;
    host::Rec_Start(missing, log.f);
    Frame f;
    host::Rec_Frame(f.State(), 0);
    EXPECT_EQ(host::Rec_Finish(1), 0);
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    EXPECT_EQ(host::Rec_Finish(2), 0);  // once only

    const std::string none = TempPath("none.gif");
    host::Rec_Start(none, log.f);
    EXPECT_EQ(host::Rec_Finish(1), 0);
    EXPECT_NE(access(none.c_str(), F_OK), 0);
    EXPECT_EQ(log.Text(), "grapher: the recording is lost: cannot create " + missing +
                              ": No such file or directory\n"
                              "grapher: nothing was recorded (no frame was shown); '" +
                              none + "' is not written\n");
    host::Rec_ResetState();
    EXPECT_FALSE(host::Rec_Taking());
}

}  // namespace
