// vid_test.cpp -- video modes against configured BIOS mode lists, the three presentation
// paths checked in the machine's video memory, the DAC helpers, and the fallbacks.
#include "buffer_fixture.h"
#include "gfx_fixture.h"

#include "gfx/bmp.h"
#include "sys/platform.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// With vesa false and an empty list, the tests get a machine whose mode table holds nothing but
// entry 0, mode 13h.
vpc::Config WithModes(std::vector<vpc::VesaMode> modes, bool vesa = true) {
    vpc::Config c;
    c.vesa = vesa;
    c.modes = std::move(modes);
    return c;
}

// Depth is fixed at 8 bits, so a test that needs another depth overwrites bpp afterwards. With lfb
// true the table is expected to report 0xE0000000 as the frame buffer address, and with false 0.
vpc::VesaMode M8(std::uint16_t n, std::uint16_t w, std::uint16_t h, bool lfb = true) {
    return vpc::VesaMode{n, w, h, 8, lfb};
}

// Values run from 1 to 251, never 0, so a filled buffer cannot pass for a cleared one. The pattern
// also does not line up with 64 KiB banks: with seed 5, pixel 0 is 6 and pixel 65536 is 32, so a
// bank shown twice or out of order fails the comparison.
void FillBack(int seed) {
    for (int i = 0; i < vid_bsize; ++i) vid_buf.data[i] = static_cast<std::uint8_t>((i * 7 + i / 640 + seed) % 251 + 1);
}

// Entry 0 has to be 320x200 mode 13h whatever the BIOS lists, and the accepted VESA modes follow
// in BIOS order. A 1024x768 mode (786432 bytes) is offered, while 1280x1024 (1310720 bytes) is
// dropped and the mode listed after it still gets in.
TEST(VidModes, TableFromConfiguredBiosLists) {
    std::vector<vpc::VesaMode> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(M8(static_cast<std::uint16_t>(0x100 + i), 640, 400 + 8 * i));
    vpc::VesaMode bad16 = M8(0x111, 640, 480);
    bad16.bpp = 16;
    vpc::VesaMode failing = M8(0x112, 800, 600);
    failing.infoFails = true;
    struct Case {
        const char *what;
        vpc::Config cfg;
        std::vector<VidMode> want;  // after entry 0
    } cases[] = {
        {"no VESA", WithModes({}, false), {}},
        {"twelve 8-bit modes give ten entries", WithModes(twelve), {}},
        {"16-bit and failing modes are passed over",
         WithModes({M8(0x101, 640, 480), bad16, failing, M8(0x103, 800, 600, false), M8(0x105, 1024, 768)}),
         {{0x101, 640, 480, 0xE0000000u}, {0x103, 800, 600, 0}, {0x105, 1024, 768, 0xE0000000u}}},
        {"a mode larger than the dynamic heap is not offered",
         WithModes({M8(0x107, 1280, 1024), M8(0x101, 640, 480)}), {{0x101, 640, 480, 0xE0000000u}}},
    };
    // Entry 0 takes one of the ten places, so nine of the twelve modes remain, the last being
    // 0x108 at 640x464.
    for (int n = 0; n < 9; ++n)
        cases[1].want.push_back({0x100 + n, 640, 400 + 8 * n, 0xE0000000u});
    for (const Case &c : cases) {
        FreshMachine(c.cfg);
        const int got = InitVid();
        // This must stop the test on a mismatch, because the loop below reads vid_modes[i + 1] for
        // every wanted entry.
        ASSERT_EQ(got, 1 + static_cast<int>(c.want.size())) << c.what;
        EXPECT_EQ(vid_nmodes, got);
        EXPECT_EQ(vid_modes[0].mode, 0x13);
        EXPECT_EQ(vid_modes[0].w, 320);
        EXPECT_EQ(vid_modes[0].h, 200);
        EXPECT_EQ(vid_modes[0].lfb, 0u);
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(vid_modes[i + 1].mode, c.want[i].mode) << c.what << " " << i;
            EXPECT_EQ(vid_modes[i + 1].w, c.want[i].w) << c.what << " " << i;
            EXPECT_EQ(vid_modes[i + 1].h, c.want[i].h) << c.what << " " << i;
            EXPECT_EQ(vid_modes[i + 1].lfb, c.want[i].lfb) << c.what << " " << i;
        }
        EXPECT_EQ(Vid_SetMode(got), 0) << c.what;  // one past the table
        CloseMem();
    }
}

// Each test calls Boot itself, since the mode list differs from test to test; TearDown then closes
// the memory that Boot's machine used.
class VidTest : public ::testing::Test {
protected:
    void Boot(const vpc::Config &cfg) {
        FreshMachine(cfg);
        InitVid();
    }
    void TearDown() override { CloseMem(); }
};

TEST_F(VidTest, ModeThirteenIsClearedAndPresentedInOneCopy) {
    Boot(WithModes({}, false));
    // Only entry 0 exists here, so index 1 is refused with 0 before any back buffer has been set
    // up.
    EXPECT_EQ(Vid_SetMode(1), 0);
    EXPECT_EQ(vid_buf.data, nullptr);  // nothing changed
    ASSERT_EQ(Vid_SetMode(0), 1);
    EXPECT_EQ(vid_buf.w, 320);
    EXPECT_EQ(vid_buf.h, 200);
    EXPECT_EQ(vid_bsize, 64000);
    EXPECT_EQ(vid_isvga, 1);
    EXPECT_EQ(vid_lfb, 0u);
    EXPECT_EQ(Vid_ScreenAddr(), 0xA0000u);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(vid_buf.data[i], 0);
    FillBack(3);
    // Read just before the swap, so that the difference counts this one presentation alone.
    const auto frames = vpc::FramesPresented();
    Vid_Swap();
    EXPECT_EQ(vpc::FramesPresented(), frames + 1);
    const vpc::DisplayState d = vpc::Display();
    EXPECT_EQ(d.kind, vpc::DisplayKind::Vga13);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_TRUE(testbuf::SamePixels(d.pixels, vid_buf.data, 320, 200));
}

TEST_F(VidTest, BankedModeIsPresentedInFiveBanks) {
    Boot(WithModes({M8(0x101, 640, 480, false)}));
    ASSERT_EQ(vid_nmodes, 2);
    ASSERT_EQ(Vid_SetMode(1), 1);
    EXPECT_EQ(vid_isvga, 0);
    EXPECT_EQ(vid_lfb, 0u);
    EXPECT_EQ(vid_gran, 65536);
    EXPECT_EQ(Vid_ScreenAddr(), 0xA0000u);
    FillBack(5);
    std::uint8_t *vm = vpc::VideoMemory();
    // The frame ends inside the fifth bank, so a sixth is needed to catch an overrun: 393216 -
    // 307200 leaves 86016 guard bytes.
    ASSERT_GE(vpc::VideoMemorySize(), 6u * 65536u);
    std::memset(vm, 0x5A, 6 * 65536);  // the bytes after the frame must keep this
    Vid_Swap();
    // Four whole banks and 45056 bytes of the fifth: 4 * 65536 + 45056 = 307200.
    EXPECT_TRUE(testbuf::SamePixels(vm, vid_buf.data, 640, 480));
    for (std::uint32_t i = 307200; i < 6 * 65536; ++i) ASSERT_EQ(vm[i], 0x5A) << i;
    const vpc::DisplayState d = vpc::Display();
    EXPECT_EQ(d.kind, vpc::DisplayKind::Vesa);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
}

TEST_F(VidTest, LinearFrameBufferModeIsPresentedInOneCopyAndMappedOnce) {
    Boot(WithModes({M8(0x105, 1024, 768)}));
    // The result tells the kind of mode, not its index: 2 for a linear frame buffer, 1 for mode
    // 13h or a banked mode, 0 for failure.
    ASSERT_EQ(Vid_SetMode(1), 2);
    EXPECT_EQ(vid_lfb, 0xE0000000u);
    const std::uint32_t lin = Vid_ScreenAddr();
    EXPECT_NE(lin, 0xA0000u);
    FillBack(9);
    Vid_Swap();
    EXPECT_TRUE(testbuf::SamePixels(vpc::VideoMemory(), vid_buf.data, 1024, 768));
    EXPECT_EQ(vpc::Display().mode, 0x105);
    // Setting the same mode again must reuse the first mapping; a new one each time could show up
    // as a changed screen address.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Vid_SetMode(1), 2);
    EXPECT_EQ(Vid_ScreenAddr(), lin);
    // Back to 13h and the frame goes to the VGA window again.
    ASSERT_EQ(Vid_SetMode(0), 1);
    EXPECT_EQ(vid_lfb, 0u);
    EXPECT_EQ(vid_isvga, 1);
    EXPECT_EQ(vpc::Display().kind, vpc::DisplayKind::Vga13);
}

TEST_F(VidTest, ModeSetLoadsThePaletteAndBrightnessShiftsOnlyTheDac) {
    Boot(WithModes({}, false));
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>(i % 64);
    // Bytes 30 to 32 are DAC entry 10, chosen so that one delta can clamp one component and leave
    // another in range.
    vid_pal[30] = 60, vid_pal[31] = 30, vid_pal[32] = 0;
    ASSERT_EQ(Vid_SetMode(0), 1);
    EXPECT_TRUE(testbuf::SameBytes(vpc::Display().dac, vid_pal, 768));
    // Each delta applies to the stored palette, not to the last result, and clamps to 0..63. Delta
    // 10 turns 60, 30, 0 into 63, 40, 10, and -40 then gives 20, not 63 - 40 = 23. The two extreme
    // ints would overflow in a plain int addition for some components.
    struct Case {
        int delta, r, g, b;
    } cases[] = {{10, 63, 40, 10}, {-40, 20, 0, 0}, {0, 60, 30, 0}, {1000, 63, 63, 63}, {-1000, 0, 0, 0},
                 {-2147483647 - 1, 0, 0, 0}, {2147483647, 63, 63, 63}};
    for (const Case &c : cases) {
        ASSERT_EQ(Vid_SetBrightness(c.delta), 1);
        int r, g, b;
        GetColor(10, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.delta;
        EXPECT_EQ(g, c.g) << c.delta;
        EXPECT_EQ(b, c.b) << c.delta;
        EXPECT_EQ(vid_pal[30], 60);  // the palette itself is untouched
    }
    ASSERT_EQ(Vid_SetMode(0), 1);  // a mode set reloads the unshifted palette
    EXPECT_TRUE(testbuf::SameBytes(vpc::Display().dac, vid_pal, 768));
    SetColor(77, 1, 2, 3);
    int r, g, b;
    GetColor(77, &r, &g, &b);
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203);
    vid_pal = nullptr;
    EXPECT_EQ(Vid_SetBrightness(5), 0);
}

TEST_F(VidTest, FindRGBTakesTheLowestOfTiedEntries) {
    Boot(WithModes({}, false));
    EXPECT_EQ(Vid_FindRGB(0, 0, 0), -1);
    std::uint8_t pal[768];
    for (int i = 0; i < 256; ++i) pal[3 * i] = 10, pal[3 * i + 1] = 20, pal[3 * i + 2] = 30;
    // Offsets 9 and 21 are entries 3 and 7, both black, so a search for black ties and must return
    // 3.
    std::memset(pal + 9, 0, 3);
    std::memset(pal + 21, 0, 3);
    pal[3 * 50] = pal[3 * 50 + 1] = pal[3 * 50 + 2] = 63;
    pal[3 * 60] = pal[3 * 60 + 1] = pal[3 * 60 + 2] = 62;
    vid_pal = pal;
    // Requests are on a 0..255 scale and palette entries on 0..63, so 251 / 4 = 62 picks entry 60
    // and 40, 80, 120 becomes 10, 20, 30, the filler colour first found at entry 0. Values outside
    // the scale still land on the nearest end.
    struct Case {
        int r, g, b, want;
    } cases[] = {{0, 0, 0, 3}, {3, 3, 3, 3}, {255, 255, 255, 50}, {251, 251, 251, 60}, {40, 80, 120, 0},
                 {-4, -4, -4, 3}, {2147483647, 2147483647, 2147483647, 50}};
    for (const Case &c : cases) EXPECT_EQ(Vid_FindRGB(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
    // The palette is a local array, so the global pointer must be cleared before the array goes
    // out of scope.
    vid_pal = nullptr;
}

TEST_F(VidTest, RetraceWaitReturnsAtTheStartOfARetrace) {
    Boot(WithModes({}, false));
    for (int i = 0; i < 3; ++i) {
        Wait4VSync();
        // Bit 3 of VGA status port 0x3DA is set during vertical retrace; reading it right after
        // the wait shows that the retrace is still on.
        EXPECT_NE(Plat_In8(0x3DA) & 8, 0);
    }
    // Frames paced by the wait: three waits take at least two refresh periods of 1/70 s.
    const double t0 = vpc::ClockSeconds();
    for (int i = 0; i < 3; ++i) Wait4VSync();
    // The first wait may begin anywhere in a frame, so only two full periods are certain; with the
    // 5% slack the limit is about 27 ms.
    EXPECT_GT(vpc::ClockSeconds() - t0, 2.0 / 70.0 * 0.95);
}

TEST_F(VidTest, RetraceWaitTakesAFewStatusReadsOnEitherClock) {
    for (vpc::ClockKind clock : {vpc::ClockKind::Virtual, vpc::ClockKind::Real}) {
        vpc::Config cfg = WithModes({}, false);
        cfg.clock = clock;
        Boot(cfg);
        // The real clock makes the test truly wait, so it gets only 5 frames.
        const int frames = clock == vpc::ClockKind::Real ? 5 : 200;
        const std::uint64_t t0 = Plat_Rdtsc(), before = vpc::StatusReads();
        for (int i = 0; i < frames; ++i) {
            Wait4VSync();
            Plat_Rdtsc();  // the frame's own timing
        }
        EXPECT_LE(vpc::StatusReads() - before, 5u * frames);
        // Dividing by 1e9 reads the counter as nanoseconds. The first wait may be partial, hence
        // frames - 1: 199 / 70 is about 2.84 s on the virtual clock.
        EXPECT_GE(static_cast<double>(Plat_Rdtsc() - t0) / 1e9, (frames - 1) / 70.0);
    }
}

TEST_F(VidTest, SwapServesAPendingScreenshotFirst) {
    Boot(WithModes({}, false));
    TempDir dir;
    vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
    std::memset(vid_pal, 0, 768);
    ASSERT_EQ(Vid_SetMode(0), 1);
    FillBack(1);
    vid_prtscr = 1;
    vid_scrshootn = 0;
    Vid_Swap();
    EXPECT_EQ(vid_prtscr, 0);
    EXPECT_EQ(vid_scrshootn, 1);
    int shots = 0;
    for (auto &e : fs::directory_iterator(dir.path())) {
        const Bytes f = ReadAll(e.path());
        // A BMP of 14 + 40 header bytes, 1024 palette bytes and 64000 pixels makes 65078.
        ASSERT_EQ(f.size(), 65078u);
        // BMP rows are stored bottom up, so the last row in the file, 199 * 320 past the pixel
        // start at 1078, is the top row of the screen.
        EXPECT_TRUE(testbuf::SamePixels(f.data() + 1078 + 199 * 320, vid_buf.data, 320, 1));
        ++shots;
    }
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(std::string(con_buf[0]).rfind("Screen shot to file:", 0), 0u);
    // The request was cleared by the first swap, so this one must not take another shot.
    Vid_Swap();
    EXPECT_EQ(vid_scrshootn, 1);
}

TEST_F(VidTest, FailedBackBufferFallsBackToThePreviousMode) {
    Boot(WithModes({M8(0x101, 640, 480, false)}));
    ASSERT_EQ(Vid_SetMode(0), 1);
    // Take all but 200 KiB of the dynamic heap: 320x200 fits again, 640x480 does not.
    std::uint8_t *hog = nullptr;
    const std::uint64_t left = static_cast<std::uint64_t>(mem_dheaptop - mem_dheapwsk);
    // The 204800 bytes left hold a 64000-byte buffer but not the 307200 bytes of 640x480.
    ASSERT_EQ(Mem_DAlloc(&hog, left - 200 * 1024), 1);
    // Makes pixel 123 equal to 113, so the zero found there later proves that the buffer was
    // cleared anew.
    FillBack(4);
    // The result is 0 even though a mode is active again: it reports on the requested mode, not on
    // the fallback.
    EXPECT_EQ(Vid_SetMode(1), 0);
    EXPECT_EQ(vid_modenum, 0);
    EXPECT_EQ(vid_buf.w, 320);
    EXPECT_EQ(vid_buf.h, 200);
    ASSERT_NE(vid_buf.data, nullptr);
    EXPECT_EQ(vid_buf.data[123], 0);  // a fresh, cleared buffer
    EXPECT_EQ(vpc::Display().kind, vpc::DisplayKind::Vga13);
}

// Here there is no previous mode to return to, and 0x1000 bytes cannot hold the 64000-byte buffer,
// so the program must exit with status 1 and name the back buffer on standard error.
TEST(VidDeathTest, FirstModeWithoutABackBufferEndsTheProgram) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseMem();
            vpc::Reset(WithModes({}, false));
            ResetProgram();
            InitMem(0x1000, 0x1000);
            InitVid();
            Vid_SetMode(0);
        },
        ::testing::ExitedWithCode(1), "back buffer");
}

}  // namespace
