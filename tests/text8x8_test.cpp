// text8x8_test.cpp -- 8x8 text: glyph placement, clipping at every edge, patterns, and the
// line splitting of the printers.
#include "buffer_fixture.h"
#include "gfx_fixture.h"

#include "gfx/text8x8.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// A font whose every glyph is solid: easy to see which cells and rows were drawn.
struct SolidFont {
    unsigned char t[2048];
    SolidFont() { std::memset(t, 0xFF, sizeof t); }
};

struct Canvas {
    std::vector<std::uint8_t> px;
    Surface s;
    Canvas(int w, int h, std::uint8_t fill = 0) : px(static_cast<std::size_t>(w) * h, fill) {
        s.w = w;
        s.h = h;
        s.data = px.data();
    }
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * s.w + x]; }
    int count(std::uint8_t c) const {
        int n = 0;
        for (auto v : px) n += v == c;
        return n;
    }
};

TEST(Text8x8, BiosLetterAIsTheBiosGlyph) {
    const unsigned char want[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    EXPECT_TRUE(testbuf::SameBytes(biosfont + 8 * 65, want, 8));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(biosfont[i], 0);
    Canvas c(16, 16, 3);
    ASSERT_EQ(DrawString8X8(0, 0, 15, biosfont, "A", 1, &c.s), 1);
    int set = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool bit = x < 8 && y < 8 && (want[y] & (0x80 >> x));
            EXPECT_EQ(c.at(x, y), bit ? 15 : 3) << x << "," << y;
            set += bit;
        }
    EXPECT_EQ(set, 2 + 4 + 4 + 4 + 6 + 4 + 4);
}

TEST(Text8x8, SpanClippingAtEveryEdge) {
    SolidFont f;
    struct Case {
        const char *what;
        int x, y, count, w, h, result;
        int x0, x1, y0, y1;  // expected drawn box [x0,x1) x [y0,y1)
    } cases[] = {
        {"inside", 4, 2, 2, 32, 16, 1, 4, 20, 2, 10},
        {"x = -12 drops one cell, shows 4 columns", -12, 0, 3, 32, 8, 1, 0, 12, 0, 8},
        {"y = -3 shows rows 3..7", 0, -3, 1, 8, 10, 1, 0, 8, 0, 5},
        {"y = h - 5 shows rows 0..4", 0, 5, 1, 8, 10, 1, 0, 8, 5, 10},
        {"right edge cuts the last cell", 10, 0, 5, 20, 8, 1, 10, 20, 0, 8},
        {"count 0", 0, 0, 0, 8, 8, 0, 0, 0, 0, 0},
        {"negative count", 0, 0, -3, 8, 8, 0, 0, 0, 0, 0},
        {"all left", -16, 0, 2, 8, 8, 0, 0, 0, 0, 0},
        {"above", 0, -8, 1, 8, 8, 0, 0, 0, 0, 0},
        {"below", 0, 8, 1, 8, 8, 0, 0, 0, 0, 0},
        {"right of it", 8, 0, 1, 8, 8, 0, 0, 0, 0, 0},
        {"far right", 2147483647, 0, 5, 16, 8, 0, 0, 0, 0, 0},
        {"far left", -2147483647 - 1, 0, 5, 16, 8, 0, 0, 0, 0, 0},
        {"far below", 0, 2147483647, 5, 16, 8, 0, 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        Canvas c(k.w, k.h);
        std::string text(static_cast<std::size_t>(k.count > 0 ? k.count : 1), 'x');
        const char *t = text.c_str();
        EXPECT_EQ(DrawString8X8(k.x, k.y, 9, f.t, t, k.count, &c.s), k.result) << k.what;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                const bool in = x >= k.x0 && x < k.x1 && y >= k.y0 && y < k.y1;
                ASSERT_EQ(c.at(x, y), in ? 9 : 0) << k.what << " at " << x << "," << y;
            }
    }
}

TEST(Text8x8, LeftClipShowsTheRightColumnsOfTheRightGlyph) {
    // Glyph 'a': a single column k = 4 set in each row; 'b': column 0.
    unsigned char font[2048] = {};
    for (int r = 0; r < 8; ++r) font[8 * 'a' + r] = 0x08, font[8 * 'b' + r] = 0x80;
    Canvas c(8, 8);
    ASSERT_EQ(DrawString8X8(-12, 0, 7, font, "bab", 3, &c.s), 1);
    // 'b' dropped whole, 'a' shows columns 4..7 at 0..3: its column 4 lands on x = 0;
    // the third char starts at x = 4 with column 0 set.
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(c.at(0, y), 7);
        EXPECT_EQ(c.at(4, y), 7);
        EXPECT_EQ(c.count(7), 16);
    }
}

TEST(Text8x8, PatternColoursCountVisiblePositionsAndStayInTheStore) {
    SolidFont f;
    std::vector<std::uint8_t> pat(64);
    for (int i = 0; i < 64; ++i) pat[i] = static_cast<std::uint8_t>(100 + i);
    Surface ps{8, 8, pat.data()};
    Canvas c(16, 8);
    ASSERT_EQ(DrawString8X8S(0, 0, &ps, f.t, "xy", 2, &c.s), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(c.at(x, y), 100 + y * 8 + (x % 8));
    // Cut on the left by 3 and on the top by 2: the counter starts at the first visible
    // position and steps over 5 columns per row.
    Canvas d(8, 8);
    ASSERT_EQ(DrawString8X8S(-3, -2, &ps, f.t, "x", 1, &d.s), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(d.at(x, y), 100 + y * 5 + x) << x << "," << y;
    // A pattern smaller than the cell is never read past its store.
    std::vector<std::uint8_t> small(10, 77);
    Surface sp{5, 2, small.data()};
    Canvas e(8, 8);
    ASSERT_EQ(DrawString8X8S(0, 0, &sp, f.t, "x", 1, &e.s), 1);
    EXPECT_EQ(e.count(77), 10);
    EXPECT_EQ(e.count(0), 54);
    EXPECT_EQ(DrawString8X8S(0, 0, nullptr, f.t, "x", 1, &e.s), 0);
}

// Printed lines as (y, text) by drawing with a solid font and reading which cells are set.
std::vector<std::pair<int, int>> Lines(const Canvas &c) {
    std::vector<std::pair<int, int>> out;
    for (int row = 0; row + 8 <= c.s.h; row += 8) {
        int n = 0;
        while (n * 8 < c.s.w && c.at(n * 8, row) != 0) ++n;
        if (n) out.push_back({row, n});
    }
    return out;
}

TEST(Text8x8, PrinterSplitsLinesExpandsTabsAndStopsBelowTheSurface) {
    SolidFont f;
    using L = std::vector<std::pair<int, int>>;
    struct Case {
        const char *what, *text;
        int h, result;
        L lines;
    } cases[] = {
        {"tab is four spaces", "ab\tc", 24, 1, {{0, 2}}},  // spaces are solid too: see below
        {"CR LF one break", "one\r\ntwo", 24, 1, {{0, 3}, {8, 3}}},
        {"LF CR one break", "one\n\rtwo", 24, 1, {{0, 3}, {8, 3}}},
        {"LF LF one break", "one\n\ntwo", 24, 1, {{0, 3}, {8, 3}}},
        {"CR CR one break", "one\r\rtwo", 24, 1, {{0, 3}, {8, 3}}},
        {"three LFs", "one\n\n\ntwo", 24, 1, {{0, 3}, {16, 3}}},
        {"empty text", "", 24, 0, {}},
        {"only breaks", "\n\n\n", 24, 0, {}},
        {"five lines on 20 rows", "a\nbb\nccc\ndddd\neeeee", 24, 1, {{0, 1}, {8, 2}, {16, 3}}},
    };
    for (const Case &k : cases) {
        Canvas c(80, k.h);
        const bool tabcase = std::strchr(k.text, '\t') != nullptr;
        if (tabcase) {
            // With biosfont the space is blank: count drawn cells by their letters.
            unsigned char font[2048] = {};
            for (int r = 0; r < 8; ++r) font[8 * 'a' + r] = font[8 * 'b' + r] = font[8 * 'c' + r] = 0xFF;
            EXPECT_EQ(Surf_Print8X8(0, 0, 5, font, &c.s, k.text), 1);
            EXPECT_EQ(c.at(0, 0), 5);
            EXPECT_EQ(c.at(8, 0), 5);
            EXPECT_EQ(c.at(16, 0), 0);
            EXPECT_EQ(c.at(40, 0), 0);
            EXPECT_EQ(c.at(48, 0), 5);  // c is the 7th character
            EXPECT_EQ(c.count(5), 3 * 64);
            continue;
        }
        EXPECT_EQ(Surf_Print8X8(0, 0, 5, f.t, &c.s, k.text), k.result) << k.what;
        EXPECT_EQ(Lines(c), k.lines) << k.what;
    }
    // Stopping: on 20 rows the printer returns after the third break; on 24 the fourth
    // line is tried at row 24 (outside) and it returns after the fourth break.
    for (int h : {20, 24}) {
        Canvas c(80, 40);
        Surface view{80, h, c.px.data()};
        EXPECT_EQ(Surf_Print8X8(0, 0, 5, f.t, &view, "a\nbb\nccc\ndddd\neeeee"), 1);
        EXPECT_EQ(Lines(c), (L{{0, 1}, {8, 2}, {16, 3}})) << h;
    }
}

TEST(Text8x8, OverlongLinesAreCutAndPrintfFormats) {
    SolidFont f;
    std::string huge(5000, 'x');
    Canvas c(8 * 1100, 8);
    EXPECT_EQ(Surf_Print8X8(0, 0, 4, f.t, &c.s, huge.c_str()), 1);
    EXPECT_EQ(c.count(4), 1023 * 64);  // the line buffer holds 1023 characters
    Canvas d(8 * 1100, 8);
    std::string tabs(400, '\t');
    EXPECT_EQ(Surf_Print8X8(0, 0, 4, f.t, &d.s, tabs.c_str()), 1);
    EXPECT_EQ(d.count(4), 1023 * 64);

    Canvas e(200, 8), g(200, 8);
    EXPECT_EQ(Surf_Printf8X8(0, 0, 15, biosfont, &e.s, "f(x)=%s", "sin(x)"), 1);
    EXPECT_EQ(Surf_Print8X8(0, 0, 15, biosfont, &g.s, "f(x)=sin(x)"), 1);
    EXPECT_EQ(e.px, g.px);
    EXPECT_GT(e.count(15), 0);
    // A pattern surface passed through the colour argument.
    std::vector<std::uint8_t> pat(64, 33);
    Surface ps{8, 8, pat.data()};
    Canvas h(16, 8);
    EXPECT_EQ(Surf_Print8X8(0, 0, Surf_Pattern(&ps), f.t, &h.s, "ab"), 1);
    EXPECT_EQ(h.count(33), 128);
}

}  // namespace
