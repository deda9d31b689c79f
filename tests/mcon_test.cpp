// mcon_test.cpp -- the text-mode routines on the machine's colour text screen and its BIOS
// keyboard: where MPrint puts characters and the cursor, MCls, MGotoXY, and the key reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "sys/platform.h"
#include "ui/mcon.h"

using namespace grapher;

namespace {

// The tests write through MPrint, MCls and MGotoXY and read the result back from the emulated
// display, so the screen memory, the hardware cursor and the MCON_CUR variables can be compared
// with one another. The key tests go the other way: raw scan bytes are queued in the machine and
// come out through MGetKey and MReadKey. SetUp resets machine, attribute and cursor, and table
// tests call it again for each row so that no case sees the cells or keys of the one before.
class MconTest : public ::testing::Test {
protected:
    void SetUp() override {
        vpc::Reset();
        MCON_TEXT_ATTR = 0x07;
        MCON_CUR_X = MCON_CUR_Y = 0;
        // A screen of '.' in attribute 0x11, so untouched cells show.
        for (int i = 0; i < 80 * 25; ++i) Plat_Write16(MCON_SCREEN + 2 * i, 0x112E);
    }
    // A cell is two bytes, character then attribute, and a row is 160 bytes: cell (10, 2) has its
    // character at 160 * 2 + 20 = 340 and its attribute at 341.
    static int Char(int x, int y) { return vpc::Display().text[160 * y + 2 * x]; }
    static int Attr(int x, int y) { return vpc::Display().text[160 * y + 2 * x + 1]; }
    // Nothing stops at column 79, so x0 + n must not exceed 80 or the text runs on into the next
    // row.
    static std::string Row(int y, int x0, int n) {
        std::string s;
        for (int x = x0; x < x0 + n; ++x) s += static_cast<char>(Char(x, y));
        return s;
    }
};

TEST_F(MconTest, PrintPlacesTextAndCursor) {
    struct Cell {
        int x, y;
        std::string text;
    };
    // A run of '.' in cells stands for untouched background. Traced for "wxyz" at (78, 6): w and x
    // fill columns 78 and 79, y and z land at (0, 7) and (1, 7), and the cursor ends at (2, 7).
    struct Case {
        const char *what;
        int x, y;
        std::string text;
        std::vector<Cell> cells;  // runs expected on screen
        int cx, cy;               // cursor afterwards
    } cases[] = {
        {"CR LF returns to the start column", 10, 2, "word\r\nnext", {{10, 2, "word"}, {10, 3, "next"}, {9, 3, "."}, {14, 3, "."}}, 14, 3},
        {"LF alone keeps the column", 5, 0, "ab\ncd", {{5, 0, "ab"}, {7, 1, "cd"}, {5, 1, ".."}}, 9, 1},
        {"CR alone overwrites the line", 3, 4, "abc\rX", {{3, 4, "Xbc"}}, 4, 4},
        {"85 characters wrap into the next row", 0, 0, std::string(80, 'a') + "bcdef",
         {{0, 0, std::string(80, 'a')}, {0, 1, "bcdef"}, {5, 1, "."}}, 5, 1},
        {"wrapping goes to column 0, not the start column", 78, 6, "wxyz", {{78, 6, "wx"}, {0, 7, "yz"}}, 2, 7},
        {"ending exactly at column 79", 75, 9, "12345", {{75, 9, "12345"}, {0, 10, "."}}, 0, 10},
        {"empty text moves the cursor there", 40, 12, "", {{40, 12, "."}}, 40, 12},
        // The cursor stands after the last cell written; line ends after it do not move it.
        {"an empty text at (10,2)", 10, 2, "", {{10, 2, "."}}, 10, 2},
        {"two characters", 10, 2, "ab", {{10, 2, "ab"}, {12, 2, "."}}, 12, 2},
        {"a line end after the text", 10, 2, "ab\r\n", {{10, 2, "ab"}, {10, 3, "."}}, 12, 2},
        {"only line ends write nothing", 10, 2, "\r\n\n", {{10, 2, "."}, {10, 3, "."}}, 10, 2},
        {"80 characters end after column 79", 0, 0, std::string(80, 'q'), {{0, 0, std::string(80, 'q')}, {0, 1, "."}}, 0, 1},
        {"a character after the line end", 10, 2, "a\r\nb", {{10, 2, "a"}, {10, 3, "b"}}, 11, 3},
        {"cells past row 24 are dropped", 78, 24, "abcd", {{78, 24, "ab"}}, 2, 25},
        {"cells left of column 0 are dropped", -2, 3, "abc", {{0, 3, "c"}, {1, 3, "."}}, 1, 3},
        {"rows above the screen are dropped", 0, -1, "ab\r\ncd", {{0, 0, "cd"}}, 2, 0},
        // A start column at the top of the int range is past column 79 like any other.
        {"the largest start column wraps to the next row", 2147483647, 3, "ab", {{0, 4, "b"}, {1, 4, "."}}, 1, 4},
        {"the largest start row drops everything", 0, 2147483647, "\nb\rc", {{0, 0, "."}}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        MPrint(c.x, c.y, c.text.c_str());
        for (const Cell &cell : c.cells) {
            EXPECT_EQ(Row(cell.y, cell.x, static_cast<int>(cell.text.size())), cell.text) << cell.x << "," << cell.y;
            // Untouched cells still carry the background's 0x11, so the attribute is checked just
            // for runs that were printed, at their first cell.
            if (cell.text[0] != '.') {
                EXPECT_EQ(Attr(cell.x, cell.y), 0x07);
            }
        }
        EXPECT_EQ(vpc::Display().cursorX, c.cx & 0xFF);
        // The cursor is kept in bytes, even off the screen. Row 2147483647 plus one line feed is
        // 0x80000000, whose low byte is the 0 that the last case expects.
        EXPECT_EQ(vpc::Display().cursorY, c.cy & 0xFF);
        EXPECT_EQ(MCON_CUR_X, c.cx & 0xFF);
        EXPECT_EQ(MCON_CUR_Y, c.cy & 0xFF);
    }
}

TEST_F(MconTest, NothingIsWrittenPastTheVisibleScreen) {
    // The card's memory after the 4000 visible bytes belongs to other pages.
    std::vector<std::uint8_t> after(4000);
    Plat_CopyFrom(after.data(), MCON_SCREEN + 4000, after.size());
    // 800 characters from row 20 fill the 400 cells of rows 20 to 24; the other 400 would land in
    // the bytes saved above. The next call starts on row 24 and moves down three rows before its
    // first letter.
    MPrint(0, 20, std::string(80 * 10, 'z').c_str());
    MPrint(79, 24, "\n\n\nabc");
    std::vector<std::uint8_t> now(4000);
    Plat_CopyFrom(now.data(), MCON_SCREEN + 4000, now.size());
    EXPECT_EQ(now, after);
    EXPECT_EQ(Row(24, 0, 80), std::string(80, 'z'));
    EXPECT_EQ(Row(19, 0, 1), ".");
}

TEST_F(MconTest, AttributeAndHighCharacters) {
    MCON_TEXT_ATTR = 0x4E;
    MPrint(0, 0, "\xDB\xB0 ");
    EXPECT_EQ(Char(0, 0), 0xDB);
    EXPECT_EQ(Char(1, 0), 0xB0);
    EXPECT_EQ(Char(2, 0), ' ');
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Attr(x, 0), 0x4E);
    EXPECT_EQ(Attr(3, 0), 0x11);
    MPrint(0, 0, nullptr);  // nothing, not even the cursor
    EXPECT_EQ(vpc::Display().cursorX, 3);
}

TEST_F(MconTest, ClsAndGotoXY) {
    MGotoXY(30, 7);
    EXPECT_EQ(vpc::Display().cursorX, 30);
    EXPECT_EQ(vpc::Display().cursorY, 7);
    // 300 is 256 + 44 and 261 is 256 + 5.
    MGotoXY(300, 261);  // only the low bytes count
    EXPECT_EQ(MCON_CUR_X, 44);
    EXPECT_EQ(MCON_CUR_Y, 5);
    EXPECT_EQ(vpc::Display().cursorX, 44);
    EXPECT_EQ(vpc::Display().cursorY, 5);

    MCls();
    int wrong = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) wrong += Char(x, y) != ' ' || Attr(x, y) != 0x07;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(vpc::Display().cursorX, 0);
    EXPECT_EQ(vpc::Display().cursorY, 0);
    EXPECT_EQ(MCON_CUR_X, 0);

    // A second clear with another attribute shows that MCls takes its colour from MCON_TEXT_ATTR
    // and not from a fixed 0x07.
    MCON_TEXT_ATTR = 0x1F;
    MCls();
    EXPECT_EQ(Attr(79, 24), 0x1F);
    EXPECT_EQ(Char(79, 24), ' ');
}

TEST_F(MconTest, KeysThroughTheBios) {
    // bytes holds press and release. The key has the scan code in its high byte and the character
    // in the low one: 0x1E with 'a' (0x61) gives 0x1E61. The release adds no key, which the last
    // MGetKey of the loop confirms.
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        int key;
    } cases[] = {
        {"a letter", {0x1E, 0x9E}, 0x1E61},
        {"Esc", {0x01, 0x81}, 0x011B},
        {"Enter", {0x1C, 0x9C}, 0x1C0D},
        {"grey Up keeps its E0 marker", {0xE0, 0x48, 0xE0, 0xC8}, 0x48E0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(MGetKey(), 0);  // nothing waiting
        for (std::uint8_t b : c.bytes) vpc::QueueScan(b);
        vpc::DeliverInterrupts();
        // Peeking leaves the key where it is; reading takes it.
        EXPECT_EQ(MGetKey(), c.key);
        EXPECT_EQ(MGetKey(), c.key);
        EXPECT_EQ(MReadKey(), c.key);
        EXPECT_EQ(MGetKey(), 0);
    }
    // Two keys come out in order; with none left and none to come the read gives 0.
    for (std::uint8_t b : {0x30, 0xB0, 0x2E, 0xAE}) vpc::QueueScan(b);
    vpc::DeliverInterrupts();
    EXPECT_EQ(MReadKey(), 0x3062);
    EXPECT_EQ(MReadKey(), 0x2E63);
    EXPECT_EQ(MReadKey(), 0);
}

TEST_F(MconTest, ReadKeyWaitsForAKeyStillToCome) {
    int calls = 0;
    // The hook is asked while MReadKey has no key. It queues a space on the third call; a count of
    // exactly 3 shows that the read came back at once. The false from the fourth call on keeps a
    // failing read from waiting for ever.
    vpc::SetKeyWaitHook([&calls]() {
        if (++calls > 3) return false;
        if (calls == 3) {
            vpc::QueueScan(0x39);
            vpc::QueueScan(0xB9);
        }
        return true;
    });
    EXPECT_EQ(MReadKey(), 0x3920);
    EXPECT_EQ(calls, 3);
    // The hook holds a reference to the local calls, so it must be removed before this function
    // returns.
    vpc::SetKeyWaitHook(nullptr);
}

}  // namespace
