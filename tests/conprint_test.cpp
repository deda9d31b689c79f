// conprint_test.cpp -- the console's scroll-back printers: the 63-character cut, the ring,
// and bounded formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/conprint.h"

using namespace grapher;

namespace {

class ConPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(con_buf, 0x55, sizeof con_buf);  // anything not written stays visible
        con_wsk = 0;
    }
};

TEST_F(ConPrintTest, CutsLongLinesAndKeepsShortOnes) {
    struct Case {
        std::size_t len;
        std::string want;
    } cases[] = {
        {0, ""},
        {1, "a"},
        {62, std::string(62, 'a')},
        {63, std::string(63, 'a')},
        {64, std::string(60, 'a') + "..."},
        {70, std::string(60, 'a') + "..."},
        {5000, std::string(60, 'a') + "..."},
    };
    int slot = 0;
    for (const Case &c : cases) {
        std::string text(c.len, 'a');
        EXPECT_EQ(Con_Print(text.c_str()), 1);
        EXPECT_EQ(std::string(con_buf[slot]), c.want) << "length " << c.len;
        ++slot;
        EXPECT_EQ(con_wsk, slot);
    }
    // Nothing past the terminator of a cut line was written in its slot.
    EXPECT_EQ(static_cast<unsigned char>(con_buf[1][2]), 0x55);
    EXPECT_EQ(static_cast<unsigned char>(con_buf[0][1]), 0x55);
}

TEST_F(ConPrintTest, RingWrapsAfterSixtyFourLines) {
    for (int i = 0; i < 65; ++i) Con_Printf("line %d", i);
    EXPECT_EQ(con_wsk, 65);
    EXPECT_STREQ(con_buf[0], "line 64");  // line 0 is gone
    EXPECT_STREQ(con_buf[1], "line 1");
    EXPECT_STREQ(con_buf[63], "line 63");
}

// The line count never overflows: near the top it steps back by whole rings, so each line
// still lands in the slot after the one before and the ring stays full.
TEST_F(ConPrintTest, LineCountNeverOverflows) {
    con_wsk = 0x40000000 - 2;
    for (int i = 0; i < 200; ++i) {
        const int before = con_wsk;
        Con_Printf("l%d", i);
        EXPECT_GT(con_wsk, CON_NBUF);
        EXPECT_EQ(static_cast<unsigned>(con_wsk - 1) % CON_NBUF, static_cast<unsigned>(before) % CON_NBUF);
        EXPECT_STREQ(con_buf[static_cast<unsigned>(con_wsk - 1) % CON_NBUF], ("l" + std::to_string(i)).c_str());
    }
    EXPECT_LT(con_wsk, 0x40000000);
}

TEST_F(ConPrintTest, PrintfFormatsWithABoundAndControlCharactersStay) {
    std::string big(3000, 'x');
    EXPECT_EQ(Con_Printf("%s", big.c_str()), 1);
    EXPECT_EQ(std::string(con_buf[0]), std::string(60, 'x') + "...");
    EXPECT_EQ(Con_Printf("%f", 2.0), 1);
    EXPECT_STREQ(con_buf[1], "2.000000");
    EXPECT_EQ(Con_Print("a\tb\nc"), 1);
    EXPECT_STREQ(con_buf[2], "a\tb\nc");
    // A text holding a conversion is printed as it stands by Con_Print.
    EXPECT_EQ(Con_Print("%s%n%d"), 1);
    EXPECT_STREQ(con_buf[3], "%s%n%d");
    EXPECT_EQ(Con_Print(nullptr), 1);
    EXPECT_STREQ(con_buf[4], "");
    EXPECT_EQ(con_wsk, 5);
}

}  // namespace
