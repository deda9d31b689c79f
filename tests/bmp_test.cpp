// bmp_test.cpp -- BMP entries into surfaces and the palette (row padding, bottom-up order,
// hostile headers, short files), and screenshots checked byte by byte and by ImageMagick.
#include "buffer_fixture.h"
#include "gfx_fixture.h"

#include <regex>

#include <csignal>
#include <sys/resource.h>

#include "gfx/bmp.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// Pixel i holds (i * 13 + seed) % 256. As 13 is odd, a value comes back only after 256 pixels, so
// a shifted or swapped row shows up in a comparison. Pixels(5, 2, 1) starts its rows with 1 and
// 66.
Bytes Pixels(int w, int h, int seed) {
    Bytes p;
    for (int i = 0; i < w * h; ++i) p.push_back(static_cast<char>((i * 13 + seed) % 256));
    return p;
}

// A BMP header with fields patched in after building.
Bytes Patch32(Bytes b, std::size_t at, std::uint32_t v) {
    // Low byte first, as BMP fields are stored. Negative values are passed as their two's
    // complement, so 0xFFFFFFFB writes -5.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Tests load archives into the shared cf and may leave the last one open: TearDown closes it
// before the base fixture takes down its own state.
class BmpTest : public GfxTest {
protected:
    TempDir dir;
    void TearDown() override {
        CF_Close(&cf);
        GfxTest::TearDown();
    }
};

TEST_F(BmpTest, RowsArePaddedAndStoredBottomUp) {
    const Bytes p52 = Pixels(5, 2, 1), p83 = Pixels(8, 3, 2), p11 = Pixels(1, 1, 3);
    // MakeBmp takes its pixels top row first and does the flipping and padding itself; the two
    // checks below pin that down before the loader is judged by it. 1078 is 54 bytes of headers
    // plus 256 palette entries of 4 bytes.
    const Bytes f52 = MakeBmp(5, 2, p52);
    // Width 5: each file row is 5 bytes plus 3 of padding; the second file row is row 0.
    ASSERT_EQ(f52.size(), 1078u + 16u);
    ASSERT_EQ(f52.substr(1078, 5), p52.substr(5, 5));
    // The widths cover both padding cases: 5 and 1 need 3 bytes to reach a multiple of 4, 8 needs
    // none.
    ASSERT_EQ(LoadArchive(MakeArchive({{"a.bmp", f52}, {"b.bmp", MakeBmp(8, 3, p83)}, {"c.bmp", MakeBmp(1, 1, p11)}})), 1);
    struct Case {
        const char *name;
        int w, h;
        Bytes px;
    } cases[] = {{"a.bmp", 5, 2, p52}, {"b.bmp", 8, 3, p83}, {"c.bmp", 1, 1, p11}};
    for (const Case &c : cases) {
        Surface *s = nullptr;
        ASSERT_EQ(Surf_LoadFromBMP(&cf, &s, c.name), 1) << c.name;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        // Rows in a surface follow one another without padding, so one comparison of w * h bytes
        // also shows that the file's padding was dropped.
        EXPECT_EQ(Bytes(reinterpret_cast<char *>(s->data), static_cast<std::size_t>(c.w * c.h)), c.px) << c.name;
        EXPECT_EQ(Surf_Dispose(&s), 1);
    }
}

// The same picture stored top row first, with the height negated, as paint programs and
// image libraries write it.
Bytes TopDown(int w, int h, const Bytes &px) {
    // Rounds the row up to a multiple of 4: 5 gives 8, 8 stays 8.
    const int stride = (w + 3) & ~3;
    // Offset 22 is the height field; a negative height marks a file whose first row is the top
    // one. The pixel rows are then rewritten in that order, while the padding stays as MakeBmp
    // left it.
    Bytes b = Patch32(MakeBmp(w, h, px), 22, static_cast<std::uint32_t>(-h));
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) b[1078 + static_cast<std::size_t>(r) * stride + x] = px[static_cast<std::size_t>(r) * w + x];
    return b;
}

// Each picture is stored both ways in one archive, and both surfaces must hold the same bytes.
// Comparing with px as well keeps two equally wrong results from passing.
TEST_F(BmpTest, TopDownFilesReadAsTheirBottomUpTwins) {
    struct Case {
        int w, h;
    } cases[] = {{5, 2}, {8, 3}, {1, 1}, {3, 7}, {320, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bytes px = Pixels(c.w, c.h, c.w + c.h);
        // cf is used again for every size, so the archive of the round before is closed first.
        CF_Close(&cf);
        ASSERT_EQ(LoadArchive(MakeArchive({{"up", MakeBmp(c.w, c.h, px)}, {"down", TopDown(c.w, c.h, px)}})), 1);
        Surface *up = nullptr, *down = nullptr;
        ASSERT_EQ(Surf_LoadFromBMP(&cf, &up, "up"), 1);
        ASSERT_EQ(Surf_LoadFromBMP(&cf, &down, "down"), 1);
        EXPECT_EQ(down->w, c.w);
        EXPECT_EQ(down->h, c.h);
        const std::size_t n = static_cast<std::size_t>(c.w) * c.h;
        EXPECT_EQ(Bytes(reinterpret_cast<char *>(down->data), n), px);
        EXPECT_EQ(Bytes(reinterpret_cast<char *>(down->data), n), Bytes(reinterpret_cast<char *>(up->data), n));
        EXPECT_EQ(Surf_Dispose(&down), 1);
        EXPECT_EQ(Surf_Dispose(&up), 1);
    }
    // Cut short, a top-down file supplies its top rows; the rest stay 0.
    const Bytes px = Pixels(4, 6, 3);
    CF_Close(&cf);
    // Width 4 needs no padding, so the 9 pixel bytes kept are rows 0 and 1 and the first pixel of
    // row 2. The entry listed after it gives a read that runs too far something other than zeros
    // to pick up.
    ASSERT_EQ(LoadArchive(MakeArchive({{"cut", TopDown(4, 6, px).substr(0, 1078 + 2 * 4 + 1)}, {"next", "n"}})), 1);
    Surface *s = nullptr;
    ASSERT_EQ(Surf_LoadFromBMP(&cf, &s, "cut"), 1);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(s->data[i], i < 9 ? static_cast<std::uint8_t>(px[i]) : 0) << i;
    EXPECT_EQ(Surf_Dispose(&s), 1);
}

// Every bad header must give 0, leave the surface pointer null and leave both heap counters as
// they were. One good 4 x 4 file is altered a single way per case, so a refusal can be traced to
// that field.
TEST_F(BmpTest, HostileHeadersAreRefusedBeforeAnythingIsAllocated) {
    const Bytes good = MakeBmp(4, 4, Pixels(4, 4, 5));
    Bytes ba = good, xm = good;
    ba[1] = 'A';
    xm[0] = 'X';
    // The patched offsets are 10 for the pixel data, 18 for the width and 22 for the height.
    // 0x10000 x 0x10000 is 2^32, which is 0 in 32 bits, and 0x10000 x 0x10001 wraps to 65536, a
    // size that looks harmless. A height of -2^31 has no positive counterpart in 32 bits.
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"BA signature", ba},
        {"XM signature", xm},
        {"24 bits", MakeBmp(4, 4, Pixels(4, 4, 5), Bytes(1024, '\0'), 24)},
        {"zero width", Patch32(good, 18, 0)},
        {"negative width", Patch32(good, 18, 0xFFFFFFFB)},
        {"height -2^31, no top-down size", Patch32(good, 22, 0x80000000)},
        {"zero height", Patch32(good, 22, 0)},
        {"w x h beyond the heap", Patch32(Patch32(good, 18, 0x10000), 22, 0x10000)},
        {"w x h wraps 32 bits", Patch32(Patch32(good, 18, 0x10000), 22, 0x10001)},
        {"pixel offset past the entry", Patch32(good, 10, 5000)},
        {"negative pixel offset", Patch32(good, 10, 0xFFFFFFF0)},
        {"pixel offset inside the header", Patch32(good, 10, 20)},
        {"cut inside the header", good.substr(0, 20)},
        {"only the signature", "BM"},
    };
    for (const Case &c : cases) {
        CF_Close(&cf);
        // The long second entry makes the archive far larger than x.bmp, which is 1094 bytes when
        // whole. A pixel offset of 5000 must therefore be checked against the entry's size, not
        // the archive's.
        ASSERT_EQ(LoadArchive(MakeArchive({{"x.bmp", c.bytes}, {"after", Bytes(100000, 'z')}})), 1);
        const int wsk = mem_wsk;
        const std::int32_t dmem = mem_dmem;
        Surface *s = nullptr;
        EXPECT_EQ(Surf_LoadFromBMP(&cf, &s, "x.bmp"), 0) << c.what;
        EXPECT_EQ(s, nullptr) << c.what;
        EXPECT_EQ(mem_wsk, wsk) << c.what;
        EXPECT_EQ(mem_dmem, dmem) << c.what;
    }
    Surface *s = nullptr;
    EXPECT_EQ(Surf_LoadFromBMP(&cf, &s, "missing.bmp"), 0);
    CF_Close(&cf);
    // With the archive closed, even a name that the last one held must fail.
    EXPECT_EQ(Surf_LoadFromBMP(&cf, &s, "x.bmp"), 0);
}

TEST_F(BmpTest, ShortFileLeavesZerosNotOldHeapBytes) {
    // Dirty the heap where the surface will land.
    std::uint8_t *dirt = nullptr;
    // The 4096 bytes filled with 0xAB and freed again are more than the 256 the surface needs, so
    // pixels that the loader did not clear would show as 0xAB instead of 0.
    ASSERT_EQ(Mem_DAlloc(&dirt, 4096), 1);
    std::memset(dirt, 0xAB, 4096);
    ASSERT_EQ(Mem_DFree(&dirt), 1);
    const Bytes px = Pixels(16, 16, 9);
    Bytes full = MakeBmp(16, 16, px);
    // Keep the bottom 5 rows of the picture (the first 5 in the file) and 3 bytes more.
    ASSERT_EQ(LoadArchive(MakeArchive({{"cut.bmp", full.substr(0, 1078 + 5 * 16 + 3)}, {"next", Bytes(64, 'n')}})), 1);
    Surface *s = nullptr;
    ASSERT_EQ(Surf_LoadFromBMP(&cf, &s, "cut.bmp"), 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // File rows run from the bottom up: the five whole rows are y = 15 down to 11, and the
            // 3 extra bytes are the left end of y = 10.
            const bool have = y >= 11 || (y == 10 && x < 3);
            const std::uint8_t want = have ? static_cast<std::uint8_t>(px[y * 16 + x]) : 0;
            ASSERT_EQ(s->data[y * 16 + x], want) << x << "," << y;
        }
    EXPECT_EQ(Surf_Dispose(&s), 1);
}

// The second load gets a non-null surface pointer. Picture b differs from a in both sides and in
// its seed, so a size or pixels kept from a would be noticed.
TEST_F(BmpTest, LoadingIntoAnExistingRecordReplacesItsStore) {
    ASSERT_EQ(LoadArchive(MakeArchive({{"a", MakeBmp(3, 2, Pixels(3, 2, 1))}, {"b", MakeBmp(6, 5, Pixels(6, 5, 2))}})), 1);
    Surface *s = nullptr;
    ASSERT_EQ(Surf_LoadFromBMP(&cf, &s, "a"), 1);
    const int wsk = mem_wsk;
    ASSERT_EQ(Surf_LoadFromBMP(&cf, &s, "b"), 1);
    EXPECT_EQ(mem_wsk, wsk);  // the old store was released, not leaked
    EXPECT_EQ(s->w, 6);
    EXPECT_EQ(s->h, 5);
    EXPECT_EQ(Bytes(reinterpret_cast<char *>(s->data), 30), Pixels(6, 5, 2));
}

TEST_F(BmpTest, PaletteIsReadAtOffset54AndDividedByFour) {
    // File entries are blue, green, red and a fourth byte, while vid_pal holds red, green, blue.
    // The three ramps differ so that swapped components fail, and the 'r' in the fourth byte must
    // not turn up anywhere.
    Bytes bgrx(1024, '\0');
    for (int i = 0; i < 256; ++i) {
        bgrx[4 * i] = static_cast<char>(i);
        bgrx[4 * i + 1] = static_cast<char>(255 - i);
        bgrx[4 * i + 2] = static_cast<char>(i * 3);
        bgrx[4 * i + 3] = 'r';
    }
    // Entry 7 is set by hand to check the division at its ends: red 3 becomes 0, green 128 becomes
    // 32 and blue 255 becomes 63, found at vid_pal[21] to [23].
    bgrx[4 * 7] = static_cast<char>(255), bgrx[4 * 7 + 1] = static_cast<char>(128), bgrx[4 * 7 + 2] = 3;
    Bytes pal = MakeBmp(2, 2, "abcd", bgrx);
    pal[0] = 'X';  // the palette reader does not look at the signature
    ASSERT_EQ(LoadArchive(MakeArchive({{"p.bmp", pal}, {"short", pal.substr(0, 54 + 40)}, {"tiny", "BM"}})), 1);
    ASSERT_EQ(Vid_LoadPalFromBMP(&cf, "p.bmp"), 1);
    ASSERT_NE(vid_pal, nullptr);
    EXPECT_EQ(vid_pal[21], 0);
    EXPECT_EQ(vid_pal[22], 32);
    EXPECT_EQ(vid_pal[23], 63);
    // Starts past the hand-set entry 7. The red ramp wraps at 256 before the shift: for i = 100,
    // 300 is stored as 44 and read as 11.
    for (int i = 8; i < 256; ++i) {
        ASSERT_EQ(vid_pal[3 * i], static_cast<std::uint8_t>(i * 3) >> 2);
        ASSERT_EQ(vid_pal[3 * i + 1], (255 - i) >> 2);
        ASSERT_EQ(vid_pal[3 * i + 2], i >> 2);
    }
    std::uint8_t *first = vid_pal;
    // A short palette: the ten entries it holds, black after them; the same block reused.
    ASSERT_EQ(Vid_LoadPalFromBMP(&cf, "short"), 1);
    EXPECT_EQ(vid_pal, first);
    // Entry 9 is the last one that the 40 palette bytes hold; the zeros must begin at component
    // 30, which is 3 * 10.
    EXPECT_EQ(vid_pal[3 * 9 + 2], 9 >> 2);
    for (int i = 30; i < 768; ++i) ASSERT_EQ(vid_pal[i], 0) << i;
    EXPECT_EQ(Vid_LoadPalFromBMP(&cf, "tiny"), 0);  // no offset 54 in it
    EXPECT_EQ(Vid_LoadPalFromBMP(&cf, "missing"), 0);
}

// The one screenshot file in the current directory, or "".
std::string ShotName() {
    std::string found;
    for (auto &e : fs::directory_iterator(fs::current_path())) {
        const std::string n = e.path().filename().string();
        // rfind with position 0 matches at the start only, so this is a prefix test. Directory
        // order is unspecified, so callers need a directory with a single screenshot in it.
        if (n.rfind("screenshoot(", 0) == 0) found = n;
    }
    return found;
}

class ShotTest : public BmpTest {
protected:
    void SetUp() override {
        BmpTest::SetUp();
        vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
        // Components stay within 0 to 63, the range of the DAC, so that four times the largest,
        // 252, still fits the byte a BMP stores.
        for (int i = 0; i < 768; ++i) vid_pal[i] = static_cast<std::uint8_t>((i * 5) % 64);
        vid_pal[3 * 200] = 63, vid_pal[3 * 200 + 1] = 0, vid_pal[3 * 200 + 2] = 32;
    }
    // Gives vid_buf a fresh store and a pattern that changes along a row and from row to row: at
    // width 320, pixel 0 is 0 and the pixel below it is 45 + 1 = 46.
    void Frame(int w, int h) {
        vid_buf.w = w;
        vid_buf.h = h;
        vid_buf.data = nullptr;
        ASSERT_EQ(Surf_Alloc(&vid_buf), 1);
        for (int i = 0; i < w * h; ++i) vid_buf.data[i] = static_cast<std::uint8_t>((i / 7 + i % 11) % 256);
    }
};

TEST_F(ShotTest, ScreenshotFileNameBytesAndReport) {
    Frame(320, 200);
    vid_scrshootn = 0;
    // con_wsk counts the lines written and con_buf is a ring of 64, so the count before the call,
    // modulo 64, is the slot of the next line.
    const int lines = con_wsk;
    EXPECT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(vid_scrshootn, 1);
    const std::string name = ShotName();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(screenshoot\((\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)\)\.bmp)")))
        << name;
    ASSERT_EQ(con_wsk, lines + 1);
    // The report carries the stamp captured from the file name, without the prefix and parentheses
    // the file itself has.
    EXPECT_EQ(std::string(con_buf[lines % 64]), "Screen shot to file:" + m[1].str() + ".bmp");
    const Bytes f = ReadAll(name);
    // 1078 bytes of headers and palette plus 320 * 200 = 64000 pixels; width 320 needs no padding.
    ASSERT_EQ(f.size(), 65078u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + i])) << (8 * i);
        return v;
    };
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 65078u);
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 320u);
    EXPECT_EQ(u32(22), 200u);
    // Planes and bits per pixel are 16-bit fields, so the upper half of each 32-bit read belongs
    // to whatever follows and is masked off.
    EXPECT_EQ(u32(26) & 0xFFFF, 1u);
    EXPECT_EQ(u32(28) & 0xFFFF, 8u);
    EXPECT_EQ(u32(34), 64000u);
    // Entry 200 is red 63, green 0, blue 32: times 4 and in file order that is 80 00 fc 00.
    EXPECT_EQ(f.substr(54 + 4 * 200, 4), Bytes("\x80\x00\xfc\x00", 4));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(f[54 + 4 * i]), vid_pal[3 * i + 2] * 4);
        ASSERT_EQ(static_cast<unsigned char>(f[54 + 4 * i + 2]), vid_pal[3 * i] * 4);
        ASSERT_EQ(f[54 + 4 * i + 3], 0);
    }
    for (int y = 0; y < 200; ++y)
        ASSERT_TRUE(
            testbuf::SamePixels(f.data() + 1078 + (199 - y) * 320, vid_buf.data + y * 320, 320, 1, y));
}

TEST_F(ShotTest, OddWidthsArePaddedWithZeros) {
    Frame(5, 3);
    EXPECT_EQ(Vid_PrintScr(), 1);
    const Bytes f = ReadAll(ShotName());
    // Five pixels take 8 bytes in the file, so each of the three rows ends in 3 padding bytes,
    // which must be 0.
    ASSERT_EQ(f.size(), 1078u + 8u * 3u);
    for (int y = 0; y < 3; ++y) {
        EXPECT_TRUE(testbuf::SamePixels(f.data() + 1078 + (2 - y) * 8, vid_buf.data + y * 5, 5, 1, y));
        EXPECT_EQ(f.substr(1078 + (2 - y) * 8 + 5, 3), Bytes(3, '\0'));
    }
}

TEST_F(ShotTest, ImageMagickReadsTheScreenshotAsThePicture) {
    if (std::system("command -v identify >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    Frame(320, 200);
    ASSERT_EQ(Vid_PrintScr(), 1);
    const std::string name = ShotName();
    // The real name has spaces and parentheses, which the shell commands below would have to
    // quote.
    fs::rename(name, "shot.bmp");
    ASSERT_EQ(std::system("identify -format '%m %w %h %z %[type] %k\\n' shot.bmp >id.txt 2>&1"), 0) << ReadAll("id.txt");
    const Bytes id = ReadAll("id.txt");
    EXPECT_NE(id.find(" 320 200 8 "), std::string::npos) << id;
    EXPECT_NE(id.find("Palette"), std::string::npos) << id;
    EXPECT_EQ(id.rfind("BMP", 0), 0u) << id;
    ASSERT_EQ(std::system("convert shot.bmp -depth 8 rgb:shot.rgb"), 0);
    const Bytes rgb = ReadAll("shot.rgb");
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    for (int i = 0; i < 320 * 200; ++i) {
        const int c = vid_buf.data[i];
        // The raw output is three bytes per pixel, top row first, so it can be compared with
        // vid_buf in order. Colours are expected as stored, at four times the DAC value.
        ASSERT_EQ(static_cast<unsigned char>(rgb[3 * i]), vid_pal[3 * c] * 4) << i;
        ASSERT_EQ(static_cast<unsigned char>(rgb[3 * i + 1]), vid_pal[3 * c + 1] * 4) << i;
        ASSERT_EQ(static_cast<unsigned char>(rgb[3 * i + 2]), vid_pal[3 * c + 2] * 4) << i;
    }
}

TEST_F(ShotTest, UnwritableDirectoryIsReportedAndNotCounted) {
    Frame(8, 8);
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);  // even root cannot create a file in a removed directory
    vid_scrshootn = 0;
    const int lines = con_wsk;
    // The call returns 1 even though no file can be made; the failure shows only in the unchanged
    // counter and the console line.
    EXPECT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(vid_scrshootn, 0);
    ASSERT_EQ(con_wsk, lines + 1);
    EXPECT_TRUE(std::regex_match(std::string(con_buf[lines % 64]),
                                 std::regex(R"(Cannot write screen shot:\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.bmp)")))
        << con_buf[lines % 64];
    // Goes back to a directory that exists, as the current one has been removed.
    fs::current_path(dir.path());
}

}  // namespace

namespace {

// A screenshot that does not fit under a file-size limit is reported and leaves nothing: no
// torn picture, no temporary file; a later one in the same second writes the whole file.
TEST_F(ShotTest, FileSizeLimitLeavesNoTornOrTemporaryFile) {
    Frame(320, 200);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error the program can report.
    void (*oldXfsz)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // 4096 bytes hold the headers and palette but not the 65078 of the whole file, so the failure
    // comes partway through. Only the soft limit is lowered, which lets the old one be put back
    // without privileges.
    lim.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    vid_scrshootn = 0;
    const int lines = con_wsk;
    EXPECT_EQ(Vid_PrintScr(), 1);
    // Limit and signal handler are restored before the checks, so a failing assertion cannot leave
    // them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldXfsz);
    EXPECT_EQ(vid_scrshootn, 0);
    ASSERT_EQ(con_wsk, lines + 1);
    EXPECT_EQ(std::string(con_buf[lines % 64]).rfind("Cannot write screen shot:", 0), 0u) << con_buf[lines % 64];
    for (auto &e : fs::directory_iterator(fs::current_path()))
        ADD_FAILURE() << "left behind: " << e.path().filename().string();
    EXPECT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(ReadAll(ShotName()).size(), 65078u);
}

}  // namespace

namespace {

// The names a screenshot of this second may take, in the order they are tried.
std::string StampNow() {
    PlatTime t;
    Plat_Now(&t);
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return s;
}
std::string NthName(const std::string &stamp, int n) {
    // The first name has no number; the second is "screenshoot(...) 2.bmp".
    return "screenshoot(" + stamp + ")" + (n > 1 ? " " + std::to_string(n) : "") + ".bmp";
}
std::vector<std::string> Listing() {
    std::vector<std::string> n;
    for (auto &e : fs::directory_iterator(fs::current_path()))
        n.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make two listings comparable.
    std::sort(n.begin(), n.end());
    return n;
}

// Shots of one second never take one another's place, nor that of anything else of their
// name: each takes the next free name, and the console's line stays the date's.
TEST_F(ShotTest, ShotsOfOneSecondAndTakenNamesAreNeverReplaced) {
    Frame(8, 2);
    const std::string stamp = StampNow();
    ASSERT_EQ(Vid_PrintScr(), 1);
    const Bytes first = ReadAll(NthName(stamp, 1));
    ASSERT_EQ(first.size(), 1078u + 16u);
    vid_buf.data[0] ^= 0xFF;  // the second picture differs
    const int lines = con_wsk;
    ASSERT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(std::string(con_buf[lines % 64]), "Screen shot to file:" + stamp + ".bmp");
    EXPECT_EQ(ReadAll(NthName(stamp, 1)), first);
    const Bytes second = ReadAll(NthName(stamp, 2));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(second, first);

    // Names that something else holds: a file, a folder, a link to nowhere.  They stay as
    // they are, and the shot goes past them.
    std::ofstream(NthName(stamp, 3), std::ios::binary) << "not mine";
    fs::create_directory(NthName(stamp, 4));
    // A check that follows links would find this name free, and opening it for writing would
    // create "nowhere"; the test below that no such file exists covers that.
    fs::create_symlink("nowhere", NthName(stamp, 5));
    ASSERT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(ReadAll(NthName(stamp, 3)), "not mine");
    EXPECT_TRUE(fs::is_directory(NthName(stamp, 4)));
    EXPECT_TRUE(fs::is_symlink(NthName(stamp, 5)));
    EXPECT_FALSE(fs::exists(fs::path("nowhere")));
    EXPECT_EQ(ReadAll(NthName(stamp, 6)).size(), first.size());
    // Three shots succeeded, under the names 1, 2 and 6.
    EXPECT_EQ(vid_scrshootn, 3);
    std::vector<std::string> want;
    for (int n = 1; n <= 6; ++n) want.push_back(NthName(stamp, n));
    // A space sorts before a dot, so the unnumbered name does not come first and the list needs
    // sorting like the listing.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listing(), want) << "no temporary file is left";
}

// The search is bounded: with the thousand names of this second taken, the shot is a failed
// write, said as any other, and nothing is left behind.
TEST_F(ShotTest, AThousandTakenNamesEndTheSearchAsAFailedWrite) {
    Frame(4, 4);
    const std::string stamp = StampNow();
    // Each file holds its own number, so an overwritten one can be told by its content.
    for (int n = 1; n <= 1000; ++n) std::ofstream(NthName(stamp, n)) << n;
    const std::vector<std::string> before = Listing();
    vid_scrshootn = 0;
    const int lines = con_wsk;
    EXPECT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(vid_scrshootn, 0);
    EXPECT_EQ(std::string(con_buf[lines % 64]), "Cannot write screen shot:" + stamp + ".bmp");
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadAll(NthName(stamp, 1)), "1");
    // One name free again: the shot takes it.
    fs::remove(NthName(stamp, 1000));
    EXPECT_EQ(Vid_PrintScr(), 1);
    EXPECT_EQ(ReadAll(NthName(stamp, 1000)).size(), 1078u + 16u);
}

}  // namespace
