// host_keytable_test.cpp -- the shared key table: HID usages to set-1 bytes, and the name,
// DOM code and character maps that lead to usages.

#include "host/keytable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Make(int usage) {
    std::uint8_t b[2] = {0, 0};
    int n = host::Key_MakeBytes(usage, b);
    return std::vector<int>(b, b + n);
}
std::vector<int> Break(int usage) {
    std::uint8_t b[2] = {0, 0};
    int n = host::Key_BreakBytes(usage, b);
    return std::vector<int>(b, b + n);
}

TEST(KeyTable, UsagesGiveSet1MakeAndBreakBytes) {
    struct Case {
        const char *what;
        int usage;
        std::vector<int> make, brk;
    } cases[] = {
        {"a", 0x04, {0x1E}, {0x9E}},
        {"z", 0x1D, {0x2C}, {0xAC}},
        {"q", 0x14, {0x10}, {0x90}},
        {"m", 0x10, {0x32}, {0xB2}},
        {"1", 0x1E, {0x02}, {0x82}},
        {"0", 0x27, {0x0B}, {0x8B}},
        {"enter", 0x28, {0x1C}, {0x9C}},
        {"esc", 0x29, {0x01}, {0x81}},
        {"backspace", 0x2A, {0x0E}, {0x8E}},
        {"tab", 0x2B, {0x0F}, {0x8F}},
        {"space", 0x2C, {0x39}, {0xB9}},
        {"key left of 1", 0x35, {0x29}, {0xA9}},
        {"slash", 0x38, {0x35}, {0xB5}},
        {"F1", 0x3A, {0x3B}, {0xBB}},
        {"F10", 0x43, {0x44}, {0xC4}},
        {"F11", 0x44, {0x57}, {0xD7}},
        {"F12", 0x45, {0x58}, {0xD8}},
        {"insert", 0x49, {0xE0, 0x52}, {0xE0, 0xD2}},
        {"home", 0x4A, {0xE0, 0x47}, {0xE0, 0xC7}},
        {"page up", 0x4B, {0xE0, 0x49}, {0xE0, 0xC9}},
        {"delete", 0x4C, {0xE0, 0x53}, {0xE0, 0xD3}},
        {"end", 0x4D, {0xE0, 0x4F}, {0xE0, 0xCF}},
        {"page down", 0x4E, {0xE0, 0x51}, {0xE0, 0xD1}},
        {"right", 0x4F, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {"left", 0x50, {0xE0, 0x4B}, {0xE0, 0xCB}},
        {"down", 0x51, {0xE0, 0x50}, {0xE0, 0xD0}},
        {"up", 0x52, {0xE0, 0x48}, {0xE0, 0xC8}},
        {"keypad 8 (not grey)", 0x60, {0x48}, {0xC8}},
        {"keypad enter", 0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {"keypad slash", 0x54, {0xE0, 0x35}, {0xE0, 0xB5}},
        {"left ctrl", 0xE0, {0x1D}, {0x9D}},
        {"left shift", 0xE1, {0x2A}, {0xAA}},
        {"left alt", 0xE2, {0x38}, {0xB8}},
        {"right ctrl", 0xE4, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {"right shift", 0xE5, {0x36}, {0xB6}},
        {"right alt", 0xE6, {0xE0, 0x38}, {0xE0, 0xB8}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Make(c.usage), c.make) << c.what;
        EXPECT_EQ(Break(c.usage), c.brk) << c.what;
    }
}

TEST(KeyTable, UsagesWithoutCodeAndOutOfRangeSendNothing) {
    for (int usage : {-1, 0, 1, 3, 0x48 /* Pause */, 0x7F, 0xD0, 0xE8, 0x100, 100000}) {
        EXPECT_TRUE(Make(usage).empty()) << usage;
        EXPECT_TRUE(Break(usage).empty()) << usage;
        EXPECT_EQ(host::Key_ScanForUsage(usage).make, 0) << usage;
    }
}

TEST(KeyTable, EveryMakeCodeIsSevenBitAndOnlyNamedGreyKeysArePrefixed) {
    for (int u = 0; u < host::kUsageCount; ++u) {
        host::ScanCode sc = host::Key_ScanForUsage(u);
        EXPECT_LT(sc.make, 0x80) << std::hex << u;
        if (sc.make == 0) {
            EXPECT_FALSE(sc.extended) << std::hex << u;
        }
    }
    // The main block, letters to slash, never carries the prefix.
    for (int u = 0x04; u <= 0x38; ++u) EXPECT_FALSE(host::Key_ScanForUsage(u).extended) << u;
}

TEST(KeyTable, HostNamesAreCaseInsensitiveAndSymbolsNameTheirKey) {
    struct Case {
        const char *name;
        int usage;
    } cases[] = {
        {"esc", 0x29},    {"ESC", 0x29},     {"Enter", 0x28},  {"space", 0x2C},
        {"tab", 0x2B},    {"bcksp", 0x2A},   {"up", 0x52},     {"down", 0x51},
        {"left", 0x50},   {"right", 0x4F},   {"home", 0x4A},   {"end", 0x4D},
        {"pgup", 0x4B},   {"pgdown", 0x4E},  {"ins", 0x49},    {"del", 0x4C},
        {"lshift", 0xE1}, {"RShift", 0xE5},  {"ctrl", 0xE0},   {"alt", 0xE2},
        {"f1", 0x3A},     {"F9", 0x42},      {"f10", 0x43},    {"f11", 0x44},
        {"F12", 0x45},    {"~", 0x35},       {"`", 0x35},      {"a", 0x04},
        {"A", 0x04},      {"!", 0x1E},       {"1", 0x1E},      {"/", 0x38},
        {"?", 0x38},      {"#", 0x20},       {"\"", 0x34},     {"|", 0x31},
        {"f13", -1},      {"f0", -1},        {"", -1},         {" ", -1},
        {"shift", -1},    {"escape", -1},    {"aa", -1},       {"\x7f", -1},
        {"\xc3\xa9", -1}, {"\t", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(host::Key_UsageForName(c.name), c.usage) << c.name;
    EXPECT_EQ(host::Key_UsageForName(nullptr), -1);
}

TEST(KeyTable, UsCharactersGiveTheirKeyAndShift) {
    struct Case {
        char c;
        int usage;
        bool shift;
    } cases[] = {
        {'a', 0x04, false}, {'A', 0x04, true},  {'z', 0x1D, false}, {'Z', 0x1D, true},
        {'1', 0x1E, false}, {'!', 0x1E, true},  {'9', 0x26, false}, {'(', 0x26, true},
        {'0', 0x27, false}, {')', 0x27, true},  {'-', 0x2D, false}, {'_', 0x2D, true},
        {'=', 0x2E, false}, {'+', 0x2E, true},  {'[', 0x2F, false}, {'{', 0x2F, true},
        {']', 0x30, false}, {'}', 0x30, true},  {'\\', 0x31, false}, {'|', 0x31, true},
        {';', 0x33, false}, {':', 0x33, true},  {'\'', 0x34, false}, {'"', 0x34, true},
        {'`', 0x35, false}, {'~', 0x35, true},  {',', 0x36, false}, {'<', 0x36, true},
        {'.', 0x37, false}, {'>', 0x37, true},  {'/', 0x38, false}, {'?', 0x38, true},
        {' ', 0x2C, false}, {'\t', 0x2B, false}, {'\n', 0x28, false}, {'^', 0x23, true},
        {'*', 0x25, true},  {'x', 0x1B, false},
    };
    for (const Case &c : cases) {
        bool shift = !c.shift;
        EXPECT_EQ(host::Key_UsageForChar(c.c, &shift), c.usage) << c.c;
        EXPECT_EQ(shift, c.shift) << c.c;
    }
    // Every printable ASCII character can be typed; nothing else.
    for (int c = 1; c < 256; ++c) {
        bool shift = false;
        bool typable = (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n';
        EXPECT_EQ(host::Key_UsageForChar(static_cast<char>(c), &shift) >= 0, typable) << c;
    }
}

TEST(KeyTable, DomCodesMapToUsagesThatGiveTheSameBytesAsSdl) {
    struct Case {
        const char *code;
        int usage;
    } cases[] = {
        {"KeyA", 0x04},         {"KeyZ", 0x1D},         {"Digit1", 0x1E},
        {"Digit0", 0x27},       {"Backquote", 0x35},    {"Enter", 0x28},
        {"Escape", 0x29},       {"Backspace", 0x2A},    {"Space", 0x2C},
        {"F1", 0x3A},           {"F12", 0x45},          {"ArrowUp", 0x52},
        {"ArrowDown", 0x51},    {"ArrowLeft", 0x50},    {"ArrowRight", 0x4F},
        {"Home", 0x4A},         {"End", 0x4D},          {"PageUp", 0x4B},
        {"PageDown", 0x4E},     {"Insert", 0x49},       {"Delete", 0x4C},
        {"ShiftLeft", 0xE1},    {"ShiftRight", 0xE5},   {"ControlLeft", 0xE0},
        {"ControlRight", 0xE4}, {"AltLeft", 0xE2},      {"NumpadEnter", 0x58},
        {"Numpad8", 0x60},      {"Slash", 0x38},        {"Quote", 0x34},
        {"keya", -1},           {"", -1},               {"Unidentified", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(host::Key_UsageForDomCode(c.code), c.usage) << c.code;
    EXPECT_EQ(host::Key_UsageForDomCode(nullptr), -1);
    // The grey Up arrow of a page sends what the window sends for it.
    EXPECT_EQ(Make(host::Key_UsageForDomCode("ArrowUp")), (std::vector<int>{0xE0, 0x48}));
}

}  // namespace
