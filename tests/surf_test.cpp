// surf_test.cpp -- surfaces in the relocating heap: creation, refusal, disposal, and pixels
// that survive the compaction of blocks below them.
#include "gfx_fixture.h"

using namespace grapher;
using namespace gfxtest;

namespace {

using SurfTest = GfxTest;

TEST_F(SurfTest, CreateGivesRecordAndStoreOrNothingAtAll) {
    struct Case {
        int w, h, want;
    } cases[] = {{10, 10, 1}, {0, 5, 1}, {320, 200, 1}, {-1, 5, 0}, {5, -1, 0}, {1024, 1024, 0}, {0x7FFFFFFF, 2, 0}};
    for (const Case &c : cases) {
        Surface *s = reinterpret_cast<Surface *>(0x1);
        const int wsk = mem_wsk;
        const std::int32_t dmem = mem_dmem;
        EXPECT_EQ(Surf_Create(&s, c.w, c.h), c.want) << c.w << "x" << c.h;
        if (c.want) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->w, c.w);
            EXPECT_EQ(s->h, c.h);
            EXPECT_NE(s->data, nullptr);
            EXPECT_EQ(Surf_Dispose(&s), 1);
        }
        // A refusal, or a dispose, leaves no block behind.
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(mem_wsk, wsk);
        EXPECT_EQ(mem_dmem, dmem);
    }
}

TEST_F(SurfTest, DisposingOneSurfaceKeepsTheOthersPixels) {
    Surface *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(Surf_Create(&a, 10, 10), 1);
    ASSERT_EQ(Surf_Create(&b, 10, 10), 1);
    ASSERT_EQ(Surf_Create(&c, 3, 7), 1);
    for (int i = 0; i < 100; ++i) b->data[i] = static_cast<std::uint8_t>(i * 3 + 1);
    for (int i = 0; i < 21; ++i) c->data[i] = static_cast<std::uint8_t>(200 - i);
    Surface *oldb = b;
    std::uint8_t *oldbdata = b->data;
    ASSERT_EQ(Surf_Dispose(&a), 1);
    EXPECT_EQ(a, nullptr);
    EXPECT_NE(b, oldb);  // moved down over a's blocks
    EXPECT_NE(b->data, oldbdata);
    EXPECT_EQ(b->w, 10);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b->data[i], static_cast<std::uint8_t>(i * 3 + 1)) << i;
    for (int i = 0; i < 21; ++i) ASSERT_EQ(c->data[i], static_cast<std::uint8_t>(200 - i)) << i;
    EXPECT_EQ(Surf_Dispose(&b), 1);
    EXPECT_EQ(Surf_Dispose(&c), 1);
    EXPECT_EQ(mem_wsk, 0);
}

TEST_F(SurfTest, FreeAndDisposeRefuseASurfaceWithoutPixels) {
    Surface *s = nullptr;
    ASSERT_EQ(Surf_Create(&s, 4, 4), 1);
    ASSERT_EQ(Surf_Free(s), 1);
    EXPECT_EQ(s->data, nullptr);
    EXPECT_EQ(Surf_Free(s), 0);
    EXPECT_EQ(Surf_Dispose(&s), 0);
    EXPECT_NE(s, nullptr);  // the record is kept
    // A store can be given again, and then the whole surface goes.
    ASSERT_EQ(Surf_Alloc(s), 1);
    EXPECT_EQ(Surf_Alloc(s), 0);  // a store already held is never orphaned
    EXPECT_EQ(Surf_Dispose(&s), 1);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Surf_Dispose(&s), 0);
    EXPECT_EQ(Surf_Dispose(nullptr), 0);
    Surface local{};
    EXPECT_EQ(Surf_Free(&local), 0);
}

TEST_F(SurfTest, PixelXYIsByteYTimesWPlusX) {
    Surface *s = nullptr;
    ASSERT_EQ(Surf_Create(&s, 320, 200), 1);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) s->data[y * 320 + x] = static_cast<std::uint8_t>(x ^ y);
    // Read back through row pointers: rows follow each other with pitch w.
    for (int y = 0; y < 200; y += 37) {
        const std::uint8_t *row = s->data + static_cast<std::size_t>(y) * s->w;
        for (int x = 0; x < 320; x += 13) ASSERT_EQ(row[x], static_cast<std::uint8_t>(x ^ y));
    }
    EXPECT_EQ(Surf_Dispose(&s), 1);
}

}  // namespace
