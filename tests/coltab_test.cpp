// coltab_test.cpp -- fade and blend tables: layout, the higher-index tie rule, accepted
// shifts, and what the static heap can hold.
#include "gfx_fixture.h"

#include "gfx/coltab.h"

using namespace grapher;
using namespace gfxtest;

namespace {

// Greys 0..63 at indexes 0..63; every higher index is black again, so black is tied 193
// ways and the tables must pick 255.
class ColTabTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
        ASSERT_NE(vid_pal, nullptr);
        std::memset(vid_pal, 0, 768);
        for (int k = 0; k < 64; ++k) vid_pal[3 * k] = vid_pal[3 * k + 1] = vid_pal[3 * k + 2] = static_cast<std::uint8_t>(k);
    }
    std::vector<int> FadeRow(int i) const {
        std::vector<int> r;
        for (int l = 0; l < FADE8TabSize; ++l) r.push_back(FADE8Tab[(i << FADE8TabShift) + l]);
        return r;
    }
};

TEST_F(ColTabTest, FadeRowsRunFromBlackThroughTheColourToWhite) {
    const std::int32_t before = mem_smem;
    ASSERT_EQ(Vid_InitFadeTab(3), 1);
    EXPECT_EQ(mem_smem - before, 256 * 8);
    EXPECT_EQ(FADE8TabShift, 3);
    EXPECT_EQ(FADE8TabSize, 8);
    // N = 8, H = 3.  Grey 30: 0, 10, 20 up; 64, 52.67, 41.33 down.
    EXPECT_EQ(FadeRow(30), (std::vector<int>{255, 10, 20, 30, 41, 53, 63, 30}));
    // A black colour: black three times (the highest black), then the white ramp.
    EXPECT_EQ(FadeRow(100), (std::vector<int>{255, 255, 255, 100, 21, 43, 63, 100}));
    EXPECT_EQ(FadeRow(63), (std::vector<int>{255, 21, 42, 63, 63, 63, 63, 63}));
}

TEST_F(ColTabTest, FadeLayoutHoldsForEveryRowAndShift) {
    for (int shift : {2, 5}) {
        ASSERT_EQ(Vid_InitFadeTab(shift), 1) << shift;
        const int N = 1 << shift, H = (N - 1) >> 1;
        for (int i = 0; i < 256; ++i) {
            auto row = FadeRow(i);
            ASSERT_EQ(row.size(), static_cast<std::size_t>(N));
            EXPECT_EQ(row[0], 255) << i;       // nearest to black, higher index on ties
            EXPECT_EQ(row[N - 2], 63) << i;    // nearest to (64, 64, 64)
            EXPECT_EQ(row[H], i);
            EXPECT_EQ(row[N - 1], i);
        }
    }
}

TEST_F(ColTabTest, BlendRampsBetweenTwoColours) {
    const std::int32_t before = mem_smem;
    ASSERT_EQ(Vid_InitTranspTab(2), 1);
    EXPECT_EQ(mem_smem - before, 65536 * 4);
    auto cell = [](int a, int b) {
        std::vector<int> r;
        for (int t = 0; t < TRANSP8TabSize; ++t) r.push_back(TRANSP8Tab[((a * 256 + b) << TRANSP8TabShift) + t]);
        return r;
    };
    EXPECT_EQ(cell(10, 40), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(cell(40, 10), (std::vector<int>{40, 30, 20, 10}));
    EXPECT_EQ(cell(70, 3), (std::vector<int>{255, 1, 2, 3}));  // 70 is black: 255 holds it too
    EXPECT_EQ(cell(5, 5), (std::vector<int>{5, 5, 5, 5}));
    for (int a = 0; a < 64; a += 9)
        for (int b = 0; b < 64; b += 7) {
            EXPECT_EQ(cell(a, b).front(), a == 0 ? 255 : a);
            EXPECT_EQ(cell(a, b).back(), b == 0 ? 255 : b);
        }
}

TEST_F(ColTabTest, ShiftsOutsideTheRangeOrTheHeapAreRefused) {
    struct Case {
        bool fade;
        int shift, want;
    } cases[] = {
        {true, 0, 0},  {true, 1, 0},   {true, 17, 0}, {true, -1, 0}, {true, 2, 1},
        {false, 0, 0}, {false, 15, 0}, {false, -3, 0}, {false, 5, 0},  // 2 MiB is not below 2 MiB
        {false, 1, 1},
    };
    for (const Case &c : cases) {
        FADE8Tab = TRANSP8Tab = nullptr;
        const std::int32_t before = mem_smem;
        const int got = c.fade ? Vid_InitFadeTab(c.shift) : Vid_InitTranspTab(c.shift);
        EXPECT_EQ(got, c.want) << (c.fade ? "fade " : "blend ") << c.shift;
        if (!c.want) {
            EXPECT_EQ(c.fade ? FADE8Tab : TRANSP8Tab, nullptr);
            EXPECT_EQ(mem_smem, before);
        }
    }
    // A rebuild into the table already allocated may not outgrow it.
    ASSERT_EQ(Vid_InitFadeTab(2), 1);
    EXPECT_EQ(InitFADE8Tab(6, vid_pal), 0);
    EXPECT_EQ(InitFADE8Tab(2, vid_pal), 1);
    EXPECT_EQ(InitFADE8Tab(2, nullptr), 0);
}

TEST_F(ColTabTest, ShortStaticHeapLeavesTheTableNull) {
    // Fill the static heap to within 4 KiB.
    const std::uint64_t left = static_cast<std::uint64_t>(mem_sheaptop - mem_sheapwsk);
    ASSERT_NE(Mem_SAlloc(left - 4096), nullptr);
    EXPECT_EQ(Vid_InitFadeTab(5), 0);  // needs 8192
    EXPECT_EQ(FADE8Tab, nullptr);
    EXPECT_EQ(Vid_InitFadeTab(3), 1);  // 2048 still fits
    vid_pal = nullptr;
    EXPECT_EQ(Vid_InitFadeTab(2), 0);
}

TEST(ColTabNearest, TiesGoToTheHigherIndexAndHalvesRoundToEven) {
    std::uint8_t pal[768] = {};
    for (int k = 0; k < 256; ++k) pal[3 * k] = pal[3 * k + 1] = pal[3 * k + 2] = 40;
    pal[3 * 12] = pal[3 * 12 + 1] = pal[3 * 12 + 2] = 7;
    pal[3 * 99] = pal[3 * 99 + 1] = pal[3 * 99 + 2] = 7;
    EXPECT_EQ(ColTab_Nearest(7, 7, 7, pal), 99);
    EXPECT_EQ(ColTab_Nearest(40, 40, 40, pal), 255);
    // 7.5 is 0.5 from 7 and 32.5 from 40: rounds to 0 (even), so 99 wins cleanly.
    EXPECT_EQ(ColTab_Nearest(7.5f, 7.5f, 7.5f, pal), 99);
    // Halfway between 7 and 8 with entry 200 = 8: both round to a distance of 0 per
    // component (0.5 -> 0), a tie, so the higher index 200 wins.
    pal[3 * 200] = pal[3 * 200 + 1] = pal[3 * 200 + 2] = 8;
    EXPECT_EQ(ColTab_Nearest(7.5f, 7.5f, 7.5f, pal), 200);
    // 6.5 is 0.5 from 7 (-> 0) and 1.5 from 8 (-> 2): 99 wins.
    EXPECT_EQ(ColTab_Nearest(6.5f, 6.5f, 6.5f, pal), 99);
}

}  // namespace
