// blit_test.cpp -- the eight blitters against a pixel-by-pixel model of their geometry, on
// surfaces fenced with guard bytes, with the clipping cases that matter spelled out.
#include "buffer_fixture.h"
#include "gfx_fixture.h"

#include <random>

#include "gfx/blit.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// For surfaces up to 24 wide, as in the random test, this holds more than two rows, so a blit that
// strays by a row or two hits a guard byte instead of leaving the vector.
constexpr int kGuard = 64;

// A surface with guard bytes before and after its store.
struct Fenced {
    std::vector<std::uint8_t> mem;
    // Its data pointer points into mem, so a copied Fenced would still draw into the original's
    // store. The tests build each one in place.
    Surface s;
    // The size is widened before the multiplication, and a guard is added at both ends. A negative
    // seed gives a store of zeros.
    Fenced(int w, int h, int seed = -1) : mem(static_cast<std::size_t>(w) * h + 2 * kGuard, 0xEE) {
        s.w = w;
        s.h = h;
        s.data = mem.data() + kGuard;
        // The pattern differs from pixel to pixel, so a shifted copy is noticed: seed 7 gives 7,
        // 39, 70 for i = 0, 1, 2. Values stay within 0-251, and a zero can occur only where i is a
        // multiple of 5.
        for (int i = 0; i < w * h; ++i)
            s.data[i] = seed < 0 ? 0 : static_cast<std::uint8_t>((i * 31 + seed) % 251 + (i % 5 == 0 ? 0 : 1));
    }
    // Walks inward from both ends of mem at once. Only writes can be noticed here, and only those
    // that change the guard value.
    bool fences() const {
        for (int i = 0; i < kGuard; ++i)
            if (mem[i] != 0xEE || mem[mem.size() - 1 - i] != 0xEE) return false;
        return true;
    }
    std::uint8_t at(int x, int y) const { return s.data[y * s.w + x]; }
    // Copies the store without its guards, so results compare directly with what the models
    // return.
    std::vector<std::uint8_t> pixels() const { return std::vector<std::uint8_t>(s.data, s.data + s.w * s.h); }
};

// Takes 64-bit coordinates so that sums of rectangle fields near the int limits arrive here
// without wrapping.
bool Inside(const Surface &s, std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < s.w && y < s.h; }

// What a same-size blit must leave: every rectangle-relative (u, v) whose source and
// destination pixels are both inside their surfaces is drawn.
std::vector<std::uint8_t> ModelSame(const Rect &a, const Rect &b, const Surface &s, const Surface &d, bool key,
                                    bool *drew) {
    // Starts from the destination as it is, so pixels the blit must not touch are part of the
    // expected result. The model therefore has to run before the blitter.
    std::vector<std::uint8_t> out(d.data, d.data + d.w * d.h);
    *drew = false;
    // Walks the destination's pixels, not the rectangles, so the work stays small even for
    // rectangles 2147483647 wide.
    for (std::int64_t dy = 0; dy < d.h; ++dy)
        for (std::int64_t dx = 0; dx < d.w; ++dx) {
            const std::int64_t u = dx - b.x, v = dy - b.y;
            // The smaller of the two sizes limits the blit, so nothing is stretched: a 4x4 source
            // placed at 2,2 in a 15x15 rectangle fills columns 2 to 5 only. A zero or negative
            // size draws nothing.
            if (u < 0 || v < 0 || u >= std::min(a.w, b.w) || v >= std::min(a.h, b.h)) continue;
            const std::int64_t sx = a.x + u, sy = a.y + v;
            if (!Inside(s, sx, sy)) continue;
            *drew = true;
            std::uint8_t p = s.data[sy * s.w + sx];
            // drew is set before the key is looked at, so a keyed blit that meets only zero pixels
            // still counts as drawn.
            if (!key || p) out[dy * d.w + dx] = p;
        }
    return out;
}

std::vector<std::uint8_t> ModelScaled(const Rect &a, const Rect &b, const Surface &s, const Surface &d, bool key,
                                      bool *drew) {
    std::vector<std::uint8_t> out(d.data, d.data + d.w * d.h);
    *drew = false;
    // Must come before the steps are worked out: a zero size would divide by zero, and a negative
    // one would turn into a huge unsigned number.
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return out;
    // Source step per destination pixel in 16.16 fixed point, rounded down. 3 onto 2 gives 196608
    // / 2 = 98304, that is 1.5. Rounding down keeps every sampled column below a.w.
    const std::uint64_t xs = (static_cast<std::uint64_t>(a.w) << 16) / b.w;
    const std::uint64_t ys = (static_cast<std::uint64_t>(a.h) << 16) / b.h;
    for (std::int64_t dy = 0; dy < d.h; ++dy)
        for (std::int64_t dx = 0; dx < d.w; ++dx) {
            const std::int64_t i = dx - b.x, j = dy - b.y;
            if (i < 0 || j < 0 || i >= b.w || j >= b.h) continue;
            // i counts from the rectangle's own left edge, not from the first visible pixel, so
            // clipping does not shift the picture. For 5 onto 40 at x = -7 the step is 8192:
            // screen column 0 has i = 7 and samples column 0, and column 1 has i = 8 and samples
            // column 1.
            const std::int64_t sx = a.x + static_cast<std::int64_t>((static_cast<std::uint64_t>(i) * xs) >> 16);
            const std::int64_t sy = a.y + static_cast<std::int64_t>((static_cast<std::uint64_t>(j) * ys) >> 16);
            if (!Inside(s, sx, sy)) continue;
            *drew = true;
            std::uint8_t p = s.data[sy * s.w + sx];
            if (!key || p) out[dy * d.w + dx] = p;
        }
    return out;
}

TEST(Blit, SameSizeClippingCases) {
    struct Case {
        const char *what;
        int sw, sh;
        Rect a;
        int dw, dh;
        Rect b;
    } cases[] = {
        {"destination overhangs left", 10, 10, {0, 0, 10, 10}, 100, 100, {-3, 0, 10, 10}},
        {"source overhangs left", 10, 10, {-5, 0, 20, 10}, 100, 100, {0, 0, 20, 10}},
        {"both overhang left: the larger counts", 10, 10, {-2, 0, 10, 10}, 20, 20, {-5, 0, 10, 10}},
        {"both overhang top", 10, 10, {0, -4, 10, 10}, 20, 20, {0, -1, 10, 10}},
        {"overhang right and bottom", 10, 10, {5, 6, 10, 10}, 12, 12, {8, 9, 10, 10}},
        {"destination larger does not stretch", 4, 4, {0, 0, 4, 4}, 20, 20, {2, 2, 15, 15}},
        {"inner block", 16, 16, {3, 4, 5, 6}, 16, 16, {7, 1, 5, 6}},
        {"huge rectangles", 8, 8, {-2147483647, -2147483647, 2147483647, 2147483647}, 8, 8, {0, 0, 2147483647, 2147483647}},
        {"rect at far right", 8, 8, {0, 0, 8, 8}, 8, 8, {2147483647, 0, 8, 8}},
    };
    for (const Case &c : cases) {
        for (bool key : {false, true}) {
            // Fresh surfaces for each variant, so the keyed blit does not start from the plain
            // one's result. The destination has a pattern of its own, which makes wrongly
            // overwritten pixels visible.
            Fenced src(c.sw, c.sh, 7), dst(c.dw, c.dh, 3);
            bool drew;
            auto want = ModelSame(c.a, c.b, src.s, dst.s, key, &drew);
            std::uint8_t *r = key ? DrawSurface8C(&c.a, &c.b, &src.s, &dst.s) : DrawSurface8(&c.a, &c.b, &src.s, &dst.s);
            // The blitters return the destination's store when at least one pixel lies inside both
            // surfaces, else null. In "huge rectangles" the source spans columns -2147483647 to
            // -1, none on the surface, so null is expected.
            EXPECT_EQ(r, drew ? dst.s.data : nullptr) << c.what;
            EXPECT_EQ(dst.pixels(), want) << c.what << (key ? " keyed" : "");
            EXPECT_TRUE(dst.fences()) << c.what;
        }
    }
    // The first two cases pixel by pixel.
    Fenced src(10, 10, 1), dst(100, 100);
    // Three columns are cut off on the left: destination columns 0 to 6 show source columns 3 to
    // 9, and column 7 keeps its zero.
    Rect a{0, 0, 10, 10}, b{-3, 0, 10, 10};
    ASSERT_EQ(DrawSurface8(&a, &b, &src.s, &dst.s), dst.s.data);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.at(x, y), src.at(x + 3, y));
        EXPECT_EQ(dst.at(7, y), 0);
    }
    Fenced d2(100, 100);
    // The first five source columns do not exist, so destination columns 0 to 4 stay untouched, 5
    // to 14 take source columns 0 to 9, and 15 is again beyond the source.
    Rect a2{-5, 0, 20, 10}, b2{0, 0, 20, 10};
    ASSERT_EQ(DrawSurface8(&a2, &b2, &src.s, &d2.s), d2.s.data);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(d2.at(4, y), 0);
        for (int x = 5; x < 15; ++x) EXPECT_EQ(d2.at(x, y), src.at(x - 5, y));
        EXPECT_EQ(d2.at(15, y), 0);
    }
}

TEST(Blit, ScaledSamplingCases) {
    // 2x2 onto 4x4: step 32768, columns and rows doubled.
    Fenced s2(2, 2);
    s2.s.data[0] = 1, s2.s.data[1] = 2, s2.s.data[2] = 3, s2.s.data[3] = 4;
    Fenced d4(4, 4);
    Rect a{0, 0, 2, 2}, b{0, 0, 4, 4};
    ASSERT_EQ(DrawSurface8S(&a, &b, &s2.s, &d4.s), d4.s.data);
    const std::uint8_t want4[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_TRUE(testbuf::SamePixels(d4.s.data, want4, 4, 4));
    // 3 wide onto 2 wide: step 98304, columns 0 and 1.
    Fenced s3(3, 1);
    // Position 1 samples at 1.5, which is cut to column 1, so the 30 in the last column is never
    // drawn.
    s3.s.data[0] = 10, s3.s.data[1] = 20, s3.s.data[2] = 30;
    Fenced d2(2, 1);
    Rect a3{0, 0, 3, 1}, b3{0, 0, 2, 1};
    ASSERT_EQ(DrawSurface8S(&a3, &b3, &s3.s, &d2.s), d2.s.data);
    EXPECT_EQ(d2.at(0, 0), 10);
    EXPECT_EQ(d2.at(1, 0), 20);
    // A screen-sized picture pushed up by 50 rows.
    Fenced pic(320, 200, 5), scr(320, 200);
    // Equal sizes give a step of exactly 65536, so this is a plain copy through the scaling path:
    // screen rows 0 to 149 take picture rows 50 to 199, and the last 50 rows stay zero.
    Rect ap{0, 0, 320, 200}, bp{0, -50, 320, 200};
    ASSERT_EQ(DrawSurface8S(&ap, &bp, &pic.s, &scr.s), scr.s.data);
    for (int y = 0; y < 150; ++y)
        ASSERT_TRUE(testbuf::SamePixels(scr.s.data + y * 320, pic.s.data + (y + 50) * 320, 320, 1, y));
    for (int y = 150; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(scr.at(x, y), 0);
}

TEST(Blit, ScaledMatchesTheModelForHostileRectangles) {
    struct Case {
        const char *what;
        int sw, sh;
        Rect a;
        int dw, dh;
        Rect b;
    } cases[] = {
        {"enlarge, destination overhangs all sides", 5, 4, {0, 0, 5, 4}, 20, 20, {-7, -3, 40, 30}},
        {"shrink", 30, 20, {0, 0, 30, 20}, 16, 16, {1, 1, 7, 9}},
        {"source overhangs left and top", 10, 10, {-4, -6, 20, 20}, 30, 30, {0, 0, 30, 30}},
        {"source overhangs right and bottom", 10, 10, {5, 5, 20, 20}, 30, 30, {2, 2, 25, 25}},
        {"source entirely outside", 10, 10, {10, 0, 5, 5}, 30, 30, {0, 0, 25, 25}},
        {"source overhangs and destination overhangs", 9, 7, {-3, -2, 15, 12}, 12, 12, {-5, -4, 30, 20}},
        {"empty destination rectangle", 10, 10, {0, 0, 10, 10}, 30, 30, {0, 0, 0, 10}},
        {"negative source size", 10, 10, {0, 0, -10, 10}, 30, 30, {0, 0, 10, 10}},
        {"destination outside", 10, 10, {0, 0, 10, 10}, 30, 30, {30, 0, 10, 10}},
    };
    for (const Case &c : cases) {
        for (bool key : {false, true}) {
            Fenced src(c.sw, c.sh, 11), dst(c.dw, c.dh, 2);
            bool drew;
            // Rounding matters at clipped edges. With 20 onto 30 from x = -4 the step is 43690: i
            // = 6 gives 262140, just under 4 * 65536, so it samples column -1 and is skipped.
            // Drawing starts at i = 7, not at 6 as exact division would say.
            auto want = ModelScaled(c.a, c.b, src.s, dst.s, key, &drew);
            std::uint8_t *r =
                key ? DrawSurface8CS(&c.a, &c.b, &src.s, &dst.s) : DrawSurface8S(&c.a, &c.b, &src.s, &dst.s);
            EXPECT_EQ(r, drew ? dst.s.data : nullptr) << c.what;
            EXPECT_EQ(dst.pixels(), want) << c.what << (key ? " keyed" : "");
            EXPECT_TRUE(dst.fences()) << c.what;
        }
    }
}

TEST(Blit, RandomRectanglesMatchTheModelsAndStayInBounds) {
    // A fixed seed repeats the same cases in each run of a given build, so the n in a failure
    // message is enough to find its case again.
    std::mt19937 rng(1234);
    auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 1500; ++n) {
        const int sw = r(1, 24), sh = r(1, 24), dw = r(1, 24), dh = r(1, 24);
        // Offsets reach beyond the largest surface of 24, and sizes may be zero or negative, so
        // blits that draw nothing are drawn from the generator too. Braced initialisers are
        // evaluated left to right, which keeps the order of the random numbers fixed.
        Rect a{r(-30, 30), r(-30, 30), r(-5, 40), r(-5, 40)};
        Rect b{r(-30, 30), r(-30, 30), r(-5, 60), r(-5, 60)};
        // 0 is plain, 1 keyed, 2 scaled and 3 scaled with key, 375 cases of each. The flags that
        // choose the model and the calls that choose the blitter must follow the same numbering.
        const int variant = n % 4;
        Fenced src(sw, sh, n), dst(dw, dh, n + 1);
        bool drew;
        const bool scaled = variant >= 2, key = variant % 2 == 1;
        auto want = scaled ? ModelScaled(a, b, src.s, dst.s, key, &drew) : ModelSame(a, b, src.s, dst.s, key, &drew);
        std::uint8_t *res = variant == 0   ? DrawSurface8(&a, &b, &src.s, &dst.s)
                            : variant == 1 ? DrawSurface8C(&a, &b, &src.s, &dst.s)
                            : variant == 2 ? DrawSurface8S(&a, &b, &src.s, &dst.s)
                                           : DrawSurface8CS(&a, &b, &src.s, &dst.s);
        ASSERT_EQ(res, drew ? dst.s.data : nullptr) << n;
        ASSERT_EQ(dst.pixels(), want) << "case " << n << " variant " << variant;
        ASSERT_TRUE(dst.fences()) << n;
    }
}

TEST(Blit, ColourKeyLeavesZeroPixelsAlone) {
    Fenced src(4, 4), dst(4, 4);
    // Zero at 0, 3, 6 and so on, and 51 to 64 elsewhere, so no source value equals the
    // destination's 9 and each result tells which surface it came from.
    for (int i = 0; i < 16; ++i) src.s.data[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 50 + i);
    for (int i = 0; i < 16; ++i) dst.s.data[i] = 9;
    Rect a{0, 0, 4, 4};
    ASSERT_EQ(DrawSurface8C(&a, &a, &src.s, &dst.s), dst.s.data);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.s.data[i], i % 3 == 0 ? 9 : 50 + i) << i;
}

TEST(Blit, FadeAndBlendReadTheirTables) {
    // Shift 2: four fade levels; level 0 the identity, level 1 = s + 1, others 200.
    std::vector<std::uint8_t> fade(256 << 2);
    // The levels of one colour lie side by side, so an entry is found at (colour << shift) +
    // level. At level 1 colour 255 wraps to 0.
    for (int s = 0; s < 256; ++s) {
        fade[(s << 2) + 0] = static_cast<std::uint8_t>(s);
        fade[(s << 2) + 1] = static_cast<std::uint8_t>(s + 1);
        fade[(s << 2) + 2] = fade[(s << 2) + 3] = 200;
    }
    // Blend shift 1: level 0 = the faded source a, level 1 = a ^ d.
    std::vector<std::uint8_t> blend(65536 << 1);
    // The faded source colour is the high byte of the index and the destination colour the low
    // byte. XOR depends on both, so leaving out the fade or the old pixel changes the result.
    for (int a = 0; a < 256; ++a)
        for (int d = 0; d < 256; ++d) {
            blend[((a * 256 + d) << 1) + 0] = static_cast<std::uint8_t>(a);
            blend[((a * 256 + d) << 1) + 1] = static_cast<std::uint8_t>(a ^ d);
        }
    // The blitters find their tables through these globals, which point into the two local
    // vectors. The test sets both pointers back to null further down, before the vectors are
    // destroyed.
    FADE8Tab = fade.data();
    FADE8TabShift = 2;
    FADE8TabSize = 4;
    TRANSP8Tab = blend.data();
    TRANSP8TabShift = 1;
    TRANSP8TabSize = 2;

    Fenced src(6, 5, 3), dst(6, 5, 8);
    src.s.data[0] = 0;  // faded like any other colour
    Rect a{0, 0, 6, 5}, big{0, 0, 12, 10};
    // Taken before dst is drawn over. dt below is built with the same size and seed, so this is
    // also its content before the blend.
    const auto d0 = dst.pixels();
    ASSERT_EQ(DrawSurface8F(&a, &a, &src.s, &dst.s, 0), dst.s.data);
    EXPECT_EQ(dst.pixels(), src.pixels());
    ASSERT_EQ(DrawSurface8F(&a, &a, &src.s, &dst.s, 1), dst.s.data);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(dst.s.data[i], static_cast<std::uint8_t>(src.s.data[i] + 1));

    Fenced dt(6, 5, 8);
    // The fade level comes first and the blend level second. The source is faded to s + 1, and
    // that result is combined with the old pixel.
    ASSERT_EQ(DrawSurface8T(&a, &a, &src.s, &dt.s, 1, 1), dt.s.data);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(dt.s.data[i], static_cast<std::uint8_t>((src.s.data[i] + 1) ^ d0[i]));

    // Scaled twice as large: each source pixel covers a 2x2 block.
    Fenced fs(12, 10), ts(12, 10, 8);
    // The blend reads the destination it writes to, so the old pixels have to be saved before the
    // call.
    const auto t0 = ts.pixels();
    ASSERT_EQ(DrawSurface8FS(&a, &big, &src.s, &fs.s, 1), fs.s.data);
    ASSERT_EQ(DrawSurface8TS(&a, &big, &src.s, &ts.s, 1, 1), ts.s.data);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // 6x5 onto 12x10 has a step of 32768, so halving the coordinates gives the source
            // pixel.
            const std::uint8_t f = static_cast<std::uint8_t>(src.at(x / 2, y / 2) + 1);
            EXPECT_EQ(fs.at(x, y), f);
            EXPECT_EQ(ts.at(x, y), static_cast<std::uint8_t>(f ^ t0[y * 12 + x]));
        }

    // Out-of-range levels and missing tables draw nothing.
    Fenced untouched(6, 5, 4);
    const auto u0 = untouched.pixels();
    EXPECT_EQ(DrawSurface8F(&a, &a, &src.s, &untouched.s, 4), nullptr);
    EXPECT_EQ(DrawSurface8F(&a, &a, &src.s, &untouched.s, -1), nullptr);
    // Level 2 would be a valid fade level but is one past the two blend levels, so this call also
    // pins down the order of the last two arguments.
    EXPECT_EQ(DrawSurface8T(&a, &a, &src.s, &untouched.s, 0, 2), nullptr);
    EXPECT_EQ(DrawSurface8TS(&a, &big, &src.s, &untouched.s, 5, 0), nullptr);
    // Cleared while the fade table is still set, so the null result below comes from the blend
    // table alone. Shift and size keep their values: the null pointer is enough to stop the
    // drawing.
    TRANSP8Tab = nullptr;
    EXPECT_EQ(DrawSurface8T(&a, &a, &src.s, &untouched.s, 0, 0), nullptr);
    FADE8Tab = nullptr;
    EXPECT_EQ(DrawSurface8F(&a, &a, &src.s, &untouched.s, 0), nullptr);
    EXPECT_EQ(DrawSurface8FS(&a, &big, &src.s, &untouched.s, 0), nullptr);
    // One comparison covers all the refused calls above: none may have written before giving up.
    EXPECT_EQ(untouched.pixels(), u0);
    // Null arguments.
    EXPECT_EQ(DrawSurface8(nullptr, &a, &src.s, &untouched.s), nullptr);
    EXPECT_EQ(DrawSurface8S(&a, &a, nullptr, &untouched.s), nullptr);
    // A surface with a valid size but no store, tried once as the source and once as the
    // destination.
    Surface nodata{6, 5, nullptr};
    EXPECT_EQ(DrawSurface8(&a, &a, &nodata, &untouched.s), nullptr);
    EXPECT_EQ(DrawSurface8CS(&a, &a, &src.s, &nodata), nullptr);
}

}  // namespace
