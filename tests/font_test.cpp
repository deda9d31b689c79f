// font_test.cpp -- compiled fonts: reading the file (short and hostile ones too), metrics,
// printing with tabs, CR, missing glyphs and patterns, and clipping at the surface edges.
#include "gfx_fixture.h"

#include "gfx/font.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// n glyphs of w*h; glyph g's pixel (r, k) is ink 1 where (r + k + g) is even.
Bytes FontFile(int n, int w, int h, const std::vector<std::pair<int, int>> &map, int glyphs = -1) {
    Bytes b;
    b.push_back(static_cast<char>(n));
    Bytes tab(256, static_cast<char>(255));
    for (auto &m : map) tab[static_cast<std::size_t>(m.first)] = static_cast<char>(m.second);
    b += tab;
    if (glyphs < 0) glyphs = n;
    for (int g = 0; g < glyphs; ++g)
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) b.push_back(static_cast<char>((r + k + g) % 2 == 0 ? 1 : 0));
    return b;
}

struct Canvas {
    std::vector<std::uint8_t> mem;
    Surface s;
    Canvas(int w, int h) : mem(static_cast<std::size_t>(w) * h + 128, 0xEE) {
        s.w = w;
        s.h = h;
        s.data = mem.data() + 64;
        std::memset(s.data, 0, static_cast<std::size_t>(w) * h);
    }
    std::uint8_t at(int x, int y) const { return s.data[y * s.w + x]; }
    bool fences() const {
        for (int i = 0; i < 64; ++i)
            if (mem[i] != 0xEE || mem[mem.size() - 1 - i] != 0xEE) return false;
        return true;
    }
    int count(std::uint8_t c) const {
        int n = 0;
        for (int i = 0; i < s.w * s.h; ++i) n += s.data[i] == c;
        return n;
    }
};

// Does the cell at (x, y) hold glyph g of a w x h font, drawn in colour c?
bool CellIs(const Canvas &cv, int x, int y, int w, int h, int g, std::uint8_t c) {
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < w; ++k) {
            const bool ink = (r + k + g) % 2 == 0;
            if (cv.at(x + k, y + r) != (ink ? c : 0)) return false;
        }
    return true;
}

class FontTest : public GfxTest {
protected:
    TempDir dir;
    Font *f = nullptr;
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_EQ(LoadArchive(MakeArchive({
                      {"fnt(4x5).bin", FontFile(2, 4, 5, {{65, 0}, {97, 0}, {66, 1}, {10, 1}, {200, 1}, {67, 7}})},
                      {"short", FontFile(10, 4, 5, {{65, 0}}, 1)},
                      {"headonly", "\x03"},
                  })),
                  1);
        f = Surf_LoadFnt(4, 5, 1, &cf, "fnt(4x5).bin");
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override {
        CF_Close(&cf);
        GfxTest::TearDown();
    }
};

TEST_F(FontTest, LoadsTheRecordAndItsMetrics) {
    EXPECT_EQ(f->w, 4);
    EXPECT_EQ(f->h, 5);
    EXPECT_EQ(f->spacing, 1);
    EXPECT_EQ(f->nchars, 2);
    EXPECT_EQ(f->i2ctab[66], 1);
    EXPECT_EQ(f->i2ctab[0], 255);
    EXPECT_EQ(Surf_GetFntW(f), 5);
    EXPECT_EQ(Surf_GetFntH(f), 6);
    EXPECT_EQ(Surf_GetFntW(nullptr), 8);
    EXPECT_EQ(Surf_GetFntH(nullptr), 8);
}

TEST_F(FontTest, PrintPlacesGlyphsAndAdvancesForMissingOnes) {
    struct Case {
        const char *text;
        int ret;
        std::vector<std::pair<int, int>> cells;  // (x, glyph) on row y = 2
        std::vector<int> blank;                   // cell x positions that must stay empty
    } cases[] = {
        {"AaB", 3, {{10, 0}, {15, 0}, {20, 1}}, {}},
        {"A?B", 3, {{10, 0}, {20, 1}}, {15}},       // no glyph: nothing painted, still advances
        {"ACB", 3, {{10, 0}, {20, 1}}, {15}},       // index 7 >= n: no glyph
        {"A\tB", 3, {{10, 0}, {31, 1}}, {15, 20}},  // tab: 4 x w, no spacing
        {"\xc8", 1, {{10, 1}}, {}},                 // code 200 looked up at i2ctab[200]
        {"A\nB", 3, {{10, 0}, {15, 1}, {20, 1}}, {}},  // LF is just another code here
        {"", 0, {}, {}},
    };
    for (const Case &c : cases) {
        Canvas cv(64, 20);
        EXPECT_EQ(Surf_Print(10, 2, 9, f, &cv.s, c.text), c.ret) << c.text;
        int inked = 0;
        for (auto &cell : c.cells) {
            EXPECT_TRUE(CellIs(cv, cell.first, 2, 4, 5, cell.second, 9)) << c.text << " at " << cell.first;
            inked += 10;
        }
        EXPECT_EQ(cv.count(9), inked) << c.text;  // each glyph has 10 ink pixels, nothing else
    }
}

TEST_F(FontTest, CarriageReturnMovesDownWithoutReturning) {
    Canvas cv(64, 20);
    EXPECT_EQ(Surf_Print(0, 0, 9, f, &cv.s, "A\rB"), 3);
    EXPECT_TRUE(CellIs(cv, 0, 0, 4, 5, 0, 9));
    EXPECT_TRUE(CellIs(cv, 5, 5, 4, 5, 1, 9));
    EXPECT_EQ(cv.count(9), 20);
}

TEST_F(FontTest, TextIsClippedAtEverySurfaceEdge) {
    struct Case {
        int x, y;
        int inked;
    } cases[] = {
        {-2, 0, 5 + 10}, {-5, 0, 10}, {-100, 0, 0}, {7, 0, 10 + 3}, {8, 0, 10}, {0, -3, 4 + 4}, {0, 3, 4 + 4},
        {2147483647, 0, 0}, {-2147483647 - 1, -2147483647 - 1, 0}, {0, 2147483647, 0},
    };
    for (const Case &c : cases) {
        Canvas cv(13, 5);
        Surf_Print(c.x, c.y, 9, f, &cv.s, "AA");
        EXPECT_TRUE(cv.fences()) << c.x << "," << c.y;
        EXPECT_EQ(cv.count(9), c.inked) << c.x << "," << c.y;
    }
    // The visible pixels are those of the glyph moved by the offset.
    Canvas cv(13, 5);
    Surf_Print(-2, -1, 9, f, &cv.s, "A");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(cv.at(x, y), ((y + 1 + x + 2) % 2 == 0) ? 9 : 0);
}

TEST_F(FontTest, PatternsNullFontAndPrintf) {
    std::vector<std::uint8_t> pat(20);
    for (int i = 0; i < 20; ++i) pat[i] = static_cast<std::uint8_t>(100 + i);
    Surface ps{4, 5, pat.data()};
    Canvas cv(20, 5);
    EXPECT_EQ(Surf_Print(0, 0, Surf_Pattern(&ps), f, &cv.s, "AA"), 2);
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t want = (r + k) % 2 == 0 ? static_cast<std::uint8_t>(100 + r * 4 + k) : 0;
            EXPECT_EQ(cv.at(k, r), want);
            EXPECT_EQ(cv.at(5 + k, r), want);  // each character starts the pattern anew
        }
    std::vector<std::uint8_t> tiny(3, 44);
    Surface ts{3, 1, tiny.data()};
    Canvas cs(20, 5);
    Surf_Print(0, 0, Surf_Pattern(&ts), f, &cs.s, "A");
    EXPECT_EQ(cs.count(44), 2);  // bytes 0 and 2 of the pattern, never past its 3 bytes

    // A null font prints with the 8x8 rules: LF gives two lines 8 apart.
    Canvas a(64, 24), b(64, 24);
    EXPECT_EQ(Surf_Print(0, 0, 15, nullptr, &a.s, "AB\nCD"), 1);
    EXPECT_EQ(Surf_Print8X8(0, 0, 15, biosfont, &b.s, "AB\nCD"), 1);
    EXPECT_EQ(a.mem, b.mem);
    EXPECT_GT(a.count(15), 0);
    Canvas p1(64, 20), p2(64, 20);
    EXPECT_EQ(Surf_Printf(0, 0, 9, f, &p1.s, "%c%s", 'A', "aB"), 3);
    EXPECT_EQ(Surf_Print(0, 0, 9, f, &p2.s, "AaB"), 3);
    EXPECT_EQ(p1.mem, p2.mem);
}

TEST_F(FontTest, ShortAndHostileFilesReadAsZeroOrAreRefused) {
    // Header promises 10 glyphs, the file holds one: the rest are blank, not heap garbage.
    Font *s = Surf_LoadFnt(4, 5, 0, &cf, "short");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nchars, 10);
    for (int i = 20; i < 200; ++i) ASSERT_EQ(s->ftab[i], 0) << i;
    EXPECT_EQ(s->ftab[0], 1);
    Font *h = Surf_LoadFnt(3, 3, 0, &cf, "headonly");
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(h->i2ctab[i], 0);  // glyph 0 for all ...
    for (int i = 0; i < 27; ++i) ASSERT_EQ(h->ftab[i], 0);      // ... and all blank
    struct Bad {
        int w, h, sp;
        const char *name;
    } bad[] = {{0, 5, 0, "fnt(4x5).bin"}, {4, 0, 0, "fnt(4x5).bin"}, {256, 5, 0, "fnt(4x5).bin"},
               {4, -1, 0, "fnt(4x5).bin"}, {4, 5, 256, "fnt(4x5).bin"}, {4, 5, -1, "fnt(4x5).bin"},
               {4, 5, 0, "missing"}};
    for (const Bad &b : bad) EXPECT_EQ(Surf_LoadFnt(b.w, b.h, b.sp, &cf, b.name), nullptr) << b.w << "x" << b.h;
    CF_Close(&cf);
    EXPECT_EQ(Surf_LoadFnt(4, 5, 0, &cf, "fnt(4x5).bin"), nullptr);
}

}  // namespace
