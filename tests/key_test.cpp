// key_test.cpp -- the keyboard: the handler fed real scan code bytes through the machine's
// keyboard controller, the character table, the key map and the vector's removal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "buffer_fixture.h"
#include "pc/machine.h"
#include "sys/pcfacts.h"
#include "sys/platform.h"
#include "ui/key.h"

using namespace grapher;

namespace {

// Each test starts from a reset machine with the keyboard handler installed, and drives it with
// raw scan bytes. Results are then read from the handler's globals or through the Key_ calls.
class KeyTest : public ::testing::Test {
protected:
    // The machine is reset first, so that the handler is installed on the fresh one. The ASSERT
    // keeps a test body from running without a handler.
    void SetUp() override {
        vpc::Reset();
        ASSERT_EQ(InitKeySys(), 1);
    }
    // Runs even after a test that has already called CloseKeySys, which is fine because a repeated
    // removal changes nothing.
    void TearDown() override { CloseKeySys(); }
    // All bytes are queued before any is delivered, so a test sees only the state after the last
    // one. A press and release in one call therefore leave no flag.
    static void Feed(std::vector<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) vpc::QueueScan(b);
        vpc::DeliverInterrupts();
    }
};

// A break byte is the make code plus 0x80: 0x9E releases 0x1E. By the same sum 0xE0 is 0x60 +
// 0x80, so the prefix of a grey key only clears flag 0x60, and the byte after it acts on the
// ordinary key's flag.
TEST_F(KeyTest, HandlerSetsAndClearsFlagsFromScanBytes) {
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        int code;
        int flag;
    } cases[] = {
        {"make sets", {0x1E}, 0x1E, 1},
        {"make then break between sweeps is not seen", {0x1E, 0x9E}, 0x1E, 0},
        {"typematic repeat keeps it set", {0x1E, 0x1E, 0x1E}, 0x1E, 1},
        {"grey Up sets the keypad twin", {0xE0, 0x48}, 0x48, 1},
        {"grey Enter sets Enter", {0xE0, 0x1C}, 0x1C, 1},
        {"the prefix is a break of 0x60", {0x60, 0xE0}, 0x60, 0},
        {"right Shift is an ordinary key", {0x36}, 0x36, 1},
        {"left Shift never sets a flag", {0x2A}, 0x2A, 0},
    };
    for (const Case &c : cases) {
        // Clears the flags left by the previous case and makes the key map one to one, so that
        // c.code is both the scan code and the flag's index.
        Key_Defaults();
        Feed(c.bytes);
        EXPECT_EQ(key_keytab[c.code], c.flag) << c.what;
        Feed({0xAA});  // let go of a left Shift the case may hold
    }
}

TEST_F(KeyTest, LeftShiftOnlyDrivesTheShiftState) {
    Feed({0x2A});
    EXPECT_EQ(key_isshiftp, 1);
    EXPECT_EQ(Key_Key2Char(0x1E), 'A');
    // Left Shift is released and right Shift pressed in one delivery, so a handler that took 0x36
    // for a shift would leave the state at 1.
    Feed({0xAA, 0x36});
    EXPECT_EQ(key_isshiftp, 0);
    EXPECT_EQ(Key_Key2Char(0x1E), 'a') << "right Shift gives no capitals";
    // Left Shift's own code 0x2A is among those checked; 0x36 is left out because its flag is
    // rightly set.
    for (int i = 0; i < KEY_NCODES; ++i)
        if (i != 0x36) {
            EXPECT_EQ(key_keytab[i], 0) << i;
        }
}

// A result of 0 means the code has no character. That covers keys without one, such as 0x3B, and
// also codes outside the key range, such as -1 and 200, which must not be used as an index.
TEST_F(KeyTest, CharacterTable) {
    struct Case {
        int code, plain, shifted;
    } cases[] = {
        {0x02, '1', '!'}, {0x0B, '0', ')'}, {0x0D, '=', '+'}, {0x0E, 0x08, 0x08},
        {0x0F, 0x09, 0x09}, {0x10, 'q', 'Q'}, {0x1B, ']', '}'}, {0x1C, 0x0A, 0x0A},
        {0x1E, 'a', 'A'}, {0x28, '\'', '"'}, {0x2B, '\\', '|'}, {0x35, '/', '?'},
        {0x37, '*', '-'}, {0x39, ' ', ' '}, {0x4A, '-', '-'}, {0x4E, '+', '+'},
        {0x53, 0x7F, 0x7F}, {0x29, 0, 0}, {0x3B, 0, 0}, {0x47, 0, 0}, {0x01, 0, 0},
        {0x00, 0, 0}, {0x54, 0, 0}, {0x58, 0, 0}, {0x7F, 0, 0}, {-1, 0, 0}, {200, 0, 0},
    };
    for (const Case &c : cases) {
        // The shift state is set directly here, without the handler, so only the lookup is under
        // test.
        key_isshiftp = 0;
        EXPECT_EQ(Key_Key2Char(c.code), c.plain) << std::hex << c.code;
        key_isshiftp = 1;
        EXPECT_EQ(Key_Key2Char(c.code), c.shifted) << std::hex << c.code;
    }
    key_isshiftp = 0;
}

// The search must find every row the table holds, and nothing else.
TEST_F(KeyTest, SearchAgreesWithTheTableForEveryCode) {
    int rows = 0;
    for (int i = 0; i + 1 < KEY_NCHARS; ++i) {
        // Codes must rise strictly, which the search relies on and which also rules out duplicate
        // rows. The last row is all zero and would break the order, so the row before it is
        // compared with 256, above any byte.
        ASSERT_LT(key_key2chartab[i][0], i + 2 < KEY_NCHARS ? key_key2chartab[i + 1][0] : 256);
        ++rows;
    }
    EXPECT_EQ(rows, 54);
    // The OR is 0 only when all three columns of the closing row are 0.
    EXPECT_EQ(key_key2chartab[54][0] | key_key2chartab[54][1] | key_key2chartab[54][2], 0);
    for (int t = 0; t < 2; ++t) {
        key_isshiftp = static_cast<std::uint8_t>(t);
        for (int code = 0; code < KEY_NCODES; ++code) {
            int want = 0;
            // A plain scan over the rows serves as the reference: column 0 is the code, column 1
            // the plain character and column 2 the shifted one. A code with no row leaves want at
            // 0.
            for (int i = 0; i < 54; ++i)
                if (key_key2chartab[i][0] == code) want = key_key2chartab[i][1 + t];
            EXPECT_EQ(Key_Key2Char(code), want) << code;
        }
    }
    key_isshiftp = 0;
}

// The exchange works both ways: after binding 0x10 and 0x11, scan byte 0x11 raises flag 0x10 and
// scan byte 0x10 raises flag 0x11.
TEST_F(KeyTest, BindExchangesKeysAndRefusesCodesOutsideTheTable) {
    ASSERT_EQ(Key_Bind(0x10, 0x11), 1);
    Feed({0x11});
    EXPECT_EQ(Key_CGet(0x10), 1);
    EXPECT_EQ(Key_CGet(0x11), 0);
    Feed({0x10});
    EXPECT_EQ(Key_CGet(0x11), 1);

    std::uint8_t before[KEY_NCODES];
    // Taken after the exchange above, so a call that reset the map instead of leaving it alone
    // would also be caught.
    std::memcpy(before, key_scantokeytab, sizeof before);
    EXPECT_EQ(Key_Bind(0x20, 0x20), 1);
    EXPECT_TRUE(testbuf::SameBytes(key_scantokeytab, before, sizeof before)) << "bind to itself";
    // Each pair has a bad code in the first place, the second or both. The pair 1000, 1000 shows
    // that equal codes do not get round the range check, though binding a valid key to itself
    // succeeds.
    for (auto p : {std::pair<int, int>{128, 1}, {1, 128}, {-1, 5}, {5, -1}, {1000, 1000}}) {
        EXPECT_EQ(Key_Bind(p.first, p.second), 0);
        EXPECT_TRUE(testbuf::SameBytes(key_scantokeytab, before, sizeof before));
    }
}

// Key_Defaults has to keep the bound map for Key_Restore to bring back. Under the binding 0x1E
// raises flag 0x30; after Key_Defaults it raises 0x1E; both calls clear whatever flag is up.
TEST_F(KeyTest, DefaultsAndRestoreKeepTheMapAndClearFlags) {
    Key_Bind(0x1E, 0x30);
    std::uint8_t bound[KEY_NCODES];
    std::memcpy(bound, key_scantokeytab, sizeof bound);
    Feed({0x1E});
    Key_Defaults();
    EXPECT_EQ(key_keytab[0x30], 0);
    for (int i = 0; i < KEY_NCODES; ++i) EXPECT_EQ(key_scantokeytab[i], i);
    Feed({0x1E});
    EXPECT_EQ(key_keytab[0x1E], 1);
    Key_Restore();
    EXPECT_EQ(key_keytab[0x1E], 0);
    EXPECT_TRUE(testbuf::SameBytes(key_scantokeytab, bound, sizeof bound));
}

// Reading a flag through Key_CGet also clears it, so one press is reported once. Codes outside the
// table read as not pressed.
TEST_F(KeyTest, CGetReadsOnceAndRefusesOutOfRange) {
    Feed({0x39});
    EXPECT_EQ(Key_CGet(0x39), 1);
    EXPECT_EQ(Key_CGet(0x39), 0);
    EXPECT_EQ(Key_CGet(-1), 0);
    EXPECT_EQ(Key_CGet(128), 0);
    EXPECT_EQ(Key_CGet(1 << 20), 0);
}

TEST_F(KeyTest, CloseKeySysPutsTheOldVectorBack) {
    PlatVector v;
    ASSERT_EQ(Plat_GetVector(9, &v), 1);
    EXPECT_EQ(v.fn, &Int09_Keyboard_Handler);
    EXPECT_EQ(v.sel, Plat_CodeSel());
    EXPECT_EQ(CloseKeySys(), 0);
    ASSERT_EQ(Plat_GetVector(9, &v), 1);
    EXPECT_EQ(v.fn, oldint09vec.fn);
    EXPECT_EQ(v.sel, oldint09vec.sel);
    // Flags are cleared first, so the 0 expected below shows that the byte no longer reaches the
    // handler.
    Key_Defaults();
    Feed({0x1E});
    EXPECT_EQ(key_keytab[0x1E], 0) << "the BIOS has the keyboard again";
    EXPECT_EQ(CloseKeySys(), 0) << "a second removal does nothing";
    ASSERT_EQ(Plat_GetVector(9, &v), 1);
    EXPECT_EQ(v.fn, oldint09vec.fn);
}

// Needs no installed handler, as names come from a table. A code with no name, or outside the
// table, gives an empty string and not a null pointer, which EXPECT_STREQ tells apart.
TEST(KeyNames, NamesByScanCode) {
    struct Case {
        int code;
        const char *name;
    } cases[] = {{0x01, "esc"}, {0x0E, "bcksp"}, {0x1C, "enter"}, {0x29, "~"}, {0x2A, "lshift"},
                 {0x2B, "\\"}, {0x3A, "capslck"}, {0x3B, "F1"}, {0x44, "F10"}, {0x46, "scrllck"},
                 {0x4A, "-"}, {0x4C, "5"}, {0x51, "pgdown"}, {0x53, "del"}, {0x54, ""},
                 {0x57, "F11"}, {0x58, "F12"}, {0x59, ""}, {0x7F, ""}, {0, ""}, {-3, ""}, {128, ""}};
    for (const Case &c : cases) EXPECT_STREQ(Key_Name(c.code), c.name) << c.code;
    // Every entry has a fixed width, so its last byte must be 0 for the name to end inside its own
    // row.
    for (int i = 0; i < KEY_NCODES; ++i) EXPECT_EQ(key_names[i][KEY_NAMELEN - 1], 0) << i;
}

// The named scan codes against the key names, which were written from the keyboard's
// labels: a name that points at the wrong code shows up here.
TEST(KeyNames, NamedScanCodesAgreeWithTheNameTable) {
    // Some labels belong to two keys, such as "-" for SC_MINUS and SC_KP_MINUS, so a match proves
    // the label and not which of the two keys it is.
    struct Case {
        int code;
        const char *name;
    } cases[] = {{SC_ESC, "esc"},        {SC_1, "1"},           {SC_2, "2"},           {SC_6, "6"},
                 {SC_0, "0"},            {SC_MINUS, "-"},       {SC_EQUALS, "="},      {SC_BACKSPACE, "bcksp"},
                 {SC_TAB, "tab"},        {SC_LBRACKET, "["},    {SC_RBRACKET, "]"},    {SC_ENTER, "enter"},
                 {SC_CTRL, "ctrl"},      {SC_GRAVE, "~"},       {SC_LSHIFT, "lshift"}, {SC_BACKSLASH, "\\"},
                 {SC_SLASH, "/"},        {SC_RSHIFT, "rshift"}, {SC_KP_STAR, "*"},     {SC_ALT, "alt"},
                 {SC_SPACE, "space"},    {SC_CAPSLOCK, "capslck"}, {SC_F1, "F1"},      {SC_F10, "F10"},
                 {SC_NUMLOCK, "numlck"}, {SC_SCROLLLOCK, "scrllck"}, {SC_HOME, "home"}, {SC_UP, "up"},
                 {SC_PGUP, "pgup"},      {SC_KP_MINUS, "-"},    {SC_LEFT, "left"},     {SC_KP_5, "5"},
                 {SC_RIGHT, "right"},    {SC_KP_PLUS, "+"},     {SC_END, "end"},       {SC_DOWN, "down"},
                 {SC_PGDOWN, "pgdown"},  {SC_INS, "ins"},       {SC_DEL, "del"},       {SC_F11, "F11"},
                 {SC_F12, "F12"}};
    for (const Case &c : cases) EXPECT_STREQ(Key_Name(c.code), c.name) << c.code;
}

}  // namespace
