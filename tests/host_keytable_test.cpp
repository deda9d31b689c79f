// host_keytable_test.cpp -- the shared key table: HID usages to set-1 bytes, and the name,
// DOM code and character maps that lead to usages.

#include "host/keytable.h"
#include "sys/pcfacts.h"
#include "ui/key.h"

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
        {"f25", -1},      {"f0", -1},        {"", -1},         {" ", -1},
        {"shift", -1},    {"escape", -1},    {"aa", -1},       {"\x7f", -1},
        {"\xc3\xa9", -1}, {"\t", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(host::Key_UsageForName(c.name), c.usage) << c.name;
    EXPECT_EQ(host::Key_UsageForName(nullptr), -1);
}

// A recorded session names whatever the program received: every key the table gives a
// scan code has a name, which reads back as a key sending the same bytes, and the way back
// from the bytes finds such a key.
TEST(KeyTable, EveryKeyWithACodeHasANameThatReadsBack) {
    int named = 0;
    for (int u = 0; u < host::kUsageCount; ++u) {
        const host::ScanCode sc = host::Key_ScanForUsage(u);
        const std::string name = host::Key_NameForUsage(u);
        if (sc.make == 0) {
            EXPECT_EQ(name, "") << std::hex << u;
            continue;
        }
        ASSERT_FALSE(name.empty()) << "usage " << std::hex << u << " has no name";
        const int back = host::Key_UsageForName(name.c_str());
        ASSERT_GE(back, 0) << name;
        EXPECT_EQ(Make(back), Make(u)) << name;
        const int found = host::Key_UsageForScan(sc);
        ASSERT_GE(found, 0) << std::hex << u;
        EXPECT_EQ(Make(found), Make(u)) << std::hex << u;
        ++named;
    }
    EXPECT_GT(named, 100);
    EXPECT_EQ(host::Key_UsageForScan(host::ScanCode{0, false}), -1);
    EXPECT_EQ(host::Key_UsageForScan(host::ScanCode{0x7F, true}), -1);
    EXPECT_EQ(host::Key_NameForUsage(-1), "");
    EXPECT_EQ(host::Key_NameForUsage(host::kUsageCount), "");
}

// The keys the host's names used to leave out, by name and by what they send.
TEST(KeyTable, LocksRightModifiersWindowsKeysAndTheKeypadHaveNames) {
    struct Case {
        const char *name;
        std::vector<int> make;
    } cases[] = {
        {"capslck", {0x3A}},        {"numlck", {0x45}},         {"scrllck", {0x46}},
        {"rctrl", {0xE0, 0x1D}},    {"ralt", {0xE0, 0x38}},     {"lwin", {0xE0, 0x5B}},
        {"rwin", {0xE0, 0x5C}},     {"menu", {0xE0, 0x5D}},     {"prtsc", {0xE0, 0x37}},
        {"kp0", {0x52}},            {"kp5", {0x4C}},            {"kp9", {0x49}},
        {"kp.", {0x53}},            {"kp/", {0xE0, 0x35}},      {"kp*", {0x37}},
        {"kp-", {0x4A}},            {"kp+", {0x4E}},            {"KPEnter", {0xE0, 0x1C}},
        {"f13", {0x64}},            {"f24", {0x76}},            {"102nd", {0x56}},
    };
    for (const Case &c : cases) EXPECT_EQ(Make(host::Key_UsageForName(c.name)), c.make) << c.name;
    // What a recording writes: the grave key as the manual's "~", the main block's keys as
    // their unshifted characters, the rest by the names above.
    EXPECT_EQ(host::Key_NameForUsage(0x35), "~");
    EXPECT_EQ(host::Key_NameForUsage(0x04), "a");
    EXPECT_EQ(host::Key_NameForUsage(0x26), "9");
    EXPECT_EQ(host::Key_NameForUsage(0x31), "\\");
    EXPECT_EQ(host::Key_NameForUsage(0x2C), "space");
    EXPECT_EQ(host::Key_NameForUsage(0x60), "kp8");
    EXPECT_EQ(host::Key_NameForUsage(0xE0), "ctrl");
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

// ---- the user's layout ----------------------------------------------------------------------

// One key typed as a front end reports it: the modifiers the layout needs held first (the
// left Shift, AltGr), the key's press with the text it typed (SDL's key-down and
// SDL_TEXTINPUT; nullptr for none, as a dead key), the end of the event batch, the release.
struct Stroke {
    int usage;
    bool shift, altGr;
    const char *text;
};

std::vector<int> Type(const Stroke &k) {
    std::vector<std::uint8_t> out;
    if (k.shift) host::Key_LayoutDown(host::kUsageLShift, &out);
    if (k.altGr) host::Key_LayoutDown(host::kUsageRAlt, &out);
    host::Key_LayoutDown(k.usage, &out);
    if (k.text) host::Key_LayoutText(k.text, &out);
    host::Key_LayoutSettle(&out);
    host::Key_LayoutUp(k.usage, &out);
    if (k.altGr) host::Key_LayoutUp(host::kUsageRAlt, &out);
    if (k.shift) host::Key_LayoutUp(host::kUsageLShift, &out);
    return std::vector<int>(out.begin(), out.end());
}

struct LayoutCase {
    const char *what;
    Stroke key;
    std::vector<int> bytes;
};

void CheckLayout(const char *layout, const std::vector<LayoutCase> &cases) {
    for (const LayoutCase &c : cases) {
        host::Key_LayoutReset(host::KeyMap::Host);
        EXPECT_EQ(Type(c.key), c.bytes) << layout << ": " << c.what;
        for (int u = 0; u < host::kUsageCount; ++u) EXPECT_FALSE(host::Key_LayoutHeld(u)) << c.what << " " << u;
    }
}

// German (QWERTZ): the program's ( is Shift+9, so Shift+8 must arrive as Shift + the 9 key;
// a character the layout types without Shift but the program with it gets the Shift faked,
// and the other way round, and each release puts the Shift back as the user holds it.
TEST(KeyLayout, GermanCharactersArriveAsTheProgramsKeys) {
    CheckLayout("de", {
        {"( is Shift+8", {0x25, true, false, "("}, {0x2A, 0x0A, 0x8A, 0xAA}},
        {") is Shift+9", {0x26, true, false, ")"}, {0x2A, 0x0B, 0x8B, 0xAA}},
        {"* is Shift and the + key: the keypad's * without Shift", {0x30, true, false, "*"},
         {0x2A, 0xAA, 0x37, 0xB7, 0x2A, 0xAA}},
        {"/ is Shift+7", {0x24, true, false, "/"}, {0x2A, 0xAA, 0x35, 0xB5, 0x2A, 0xAA}},
        {"+ has a key of its own", {0x30, false, false, "+"}, {0x4E, 0xCE}},
        {"- sits where US has /", {0x38, false, false, "-"}, {0x0C, 0x8C}},
        {"= is Shift+0", {0x27, true, false, "="}, {0x2A, 0xAA, 0x0D, 0x8D, 0x2A, 0xAA}},
        {"< is the extra key", {0x64, false, false, "<"}, {0x2A, 0x33, 0xB3, 0xAA}},
        {"> is Shift and the extra key", {0x64, true, false, ">"}, {0x2A, 0x34, 0xB4, 0xAA}},
        {"^ is Shift and the key left of 1", {0x35, true, false, nullptr}, {0x2A, 0x07, 0x87, 0xAA}},
        {"z is where US has y", {0x1C, false, false, "z"}, {0x2C, 0xAC}},
        {"AltGr+Q is @, AltGr itself sends nothing", {0x14, false, true, "@"}, {0x2A, 0x03, 0x83, 0xAA}},
        {"AltGr+7 is {", {0x24, false, true, "{"}, {0x2A, 0x1A, 0x9A, 0xAA}},
        {"AltGr+8 is [", {0x25, false, true, "["}, {0x1A, 0x9A}},
        {"AltGr+sharp s is backslash", {0x2D, false, true, "\\"}, {0x2B, 0xAB}},
        {"AltGr+< is |", {0x64, false, true, "|"}, {0x2A, 0x2B, 0xAB, 0xAA}},
        {"AltGr++ is ~, which the program has not", {0x30, false, true, "~"}, {}},
        {"umlauts are not the program's", {0x33, false, false, "\xC3\xB6"}, {}},
        {"AltGr+E is the euro sign", {0x08, false, true, "\xE2\x82\xAC"}, {}},
        // Keys without a character keep their positions.
        {"the key left of 1 is the console key", {0x35, false, false, nullptr}, {0x29, 0xA9}},
        {"F12 saves a screenshot", {0x45, false, false, nullptr}, {0x58, 0xD8}},
        {"Esc", {0x29, false, false, nullptr}, {0x01, 0x81}},
        {"Enter", {0x28, false, false, nullptr}, {0x1C, 0x9C}},
        {"Backspace", {0x2A, false, false, nullptr}, {0x0E, 0x8E}},
        {"grey Home", {0x4A, false, false, nullptr}, {0xE0, 0x47, 0xE0, 0xC7}},
    });
}

// On German keyboards the console key is the dead ^: the input method puts its accent on the
// key typed next.  That key still types its own character; other dead keys keep composing.
TEST(KeyLayout, TheKeyAfterADeadConsoleKeyTypesItsOwnCharacter) {
    const Stroke console{0x35, false, false, nullptr};
    struct Case {
        const char *what;
        Stroke next;
        std::vector<int> bytes;
    } cases[] = {
        {"s comes as s with a circumflex", {0x16, false, false, "\xC5\x9D"}, {0x1F, 0x9F}},
        {"e with Shift as E with a circumflex", {0x08, true, false, "\xC3\x8A"}, {0x2A, 0x12, 0x92, 0xAA}},
        {"z as z with a circumflex", {0x1C, false, false, "\xE1\xBA\x91"}, {0x2C, 0xAC}},
        {"2 as a superscript 2", {0x1F, false, false, "\xC2\xB2"}, {0x03, 0x83}},
        {"( with Shift as a superscript (", {0x25, true, false, "\xE2\x81\xBD"}, {0x2A, 0x0A, 0x8A, 0xAA}},
        {"Space as the accent alone", {0x2C, false, false, "^"}, {0x39, 0xB9}},
        {"x, which the accent cannot take, comes plain", {0x1B, false, false, "x"}, {0x2D, 0xAD}},
        {"the umlaut the program has not stays out", {0x33, false, false, "\xC3\xB6"}, {}},
    };
    for (const Case &c : cases) {
        host::Key_LayoutReset(host::KeyMap::Host);
        EXPECT_EQ(Type(console), (std::vector<int>{0x29, 0xA9})) << c.what;
        EXPECT_EQ(Type(c.next), c.bytes) << c.what;
    }
    // Only the key right after it: later ones, and accents from other dead keys, compose.
    host::Key_LayoutReset(host::KeyMap::Host);
    Type(console);
    Type({0x16, false, false, "s"});
    EXPECT_EQ(Type({0x2C, false, false, "^"}), (std::vector<int>{0x2A, 0x07, 0x87, 0xAA}));
    host::Key_LayoutReset(host::KeyMap::Host);
    EXPECT_EQ(Type({0x16, false, false, "\xC5\x9D"}), std::vector<int>{});
}

// French (AZERTY): digits need Shift, ( ) - have keys of their own, ^ is a dead key on the
// key right of P whose character comes with the Space that follows it.
TEST(KeyLayout, FrenchCharactersArriveAsTheProgramsKeys) {
    CheckLayout("fr", {
        {"( is the 5 key", {0x22, false, false, "("}, {0x2A, 0x0A, 0x8A, 0xAA}},
        {") is the key right of 0", {0x2D, false, false, ")"}, {0x2A, 0x0B, 0x8B, 0xAA}},
        {"* is right of the accented u", {0x31, false, false, "*"}, {0x37, 0xB7}},
        {"/ is Shift and the colon key", {0x37, true, false, "/"}, {0x2A, 0xAA, 0x35, 0xB5, 0x2A, 0xAA}},
        {"+ is Shift and the = key", {0x2E, true, false, "+"}, {0x2A, 0xAA, 0x4E, 0xCE, 0x2A, 0xAA}},
        {"- is the 6 key", {0x23, false, false, "-"}, {0x0C, 0x8C}},
        {"= has a key of its own", {0x2E, false, false, "="}, {0x0D, 0x8D}},
        {"< is the extra key", {0x64, false, false, "<"}, {0x2A, 0x33, 0xB3, 0xAA}},
        {"> is Shift and the extra key", {0x64, true, false, ">"}, {0x2A, 0x34, 0xB4, 0xAA}},
        {"the dead ^ alone types nothing", {0x2F, false, false, nullptr}, {}},
        {"its ^ comes with the Space after it", {0x2C, false, false, "^"}, {0x2A, 0x07, 0x87, 0xAA}},
        {"1 is Shift and the & key", {0x1E, true, false, "1"}, {0x2A, 0xAA, 0x02, 0x82, 0x2A, 0xAA}},
        {"a is where US has q", {0x14, false, false, "a"}, {0x1E, 0x9E}},
        {"AltGr+0 is @", {0x27, false, true, "@"}, {0x2A, 0x03, 0x83, 0xAA}},
        {"AltGr+8 is backslash", {0x25, false, true, "\\"}, {0x2B, 0xAB}},
        {"AltGr+9 is ^", {0x26, false, true, "^"}, {0x2A, 0x07, 0x87, 0xAA}},
        {"AltGr+3 is #", {0x20, false, true, "#"}, {0x2A, 0x04, 0x84, 0xAA}},
        {"the e with acute accent is not the program's", {0x1F, false, false, "\xC3\xA9"}, {}},
        {"the key left of 1 (the square) is the console key", {0x35, false, false, "\xC2\xB2"}, {0x29, 0xA9}},
        {"F12", {0x45, false, false, nullptr}, {0x58, 0xD8}},
    });
}

// Two keys held at once: each release sends the break of what its own press sent, and the
// left Shift faked for them goes back to the user's (here: not held) when they are let go.
TEST(KeyLayout, RolloverAndTheRightShiftKeepEachKeysOwnBytes) {
    host::Key_LayoutReset(host::KeyMap::Host);
    std::vector<std::uint8_t> out;
    host::Key_LayoutDown(host::kUsageRShift, &out);  // German ( ) with the right Shift
    host::Key_LayoutDown(0x25, &out);
    host::Key_LayoutText("(", &out);
    host::Key_LayoutDown(0x26, &out);
    host::Key_LayoutText(")", &out);
    host::Key_LayoutUp(0x25, &out);
    host::Key_LayoutUp(0x26, &out);
    host::Key_LayoutUp(host::kUsageRShift, &out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()),
              (std::vector<int>{0x36, 0x2A, 0x0A, 0x0B, 0x8A, 0xAA, 0x8B, 0xB6}));

    // A key held while the left Shift comes and goes: its release is still its press's.
    out.clear();
    host::Key_LayoutDown(0x24, &out);  // German 7
    host::Key_LayoutText("7", &out);
    host::Key_LayoutDown(host::kUsageLShift, &out);
    host::Key_LayoutDown(0x24, &out);  // the repeat now types /
    host::Key_LayoutText("/", &out);
    host::Key_LayoutUp(host::kUsageLShift, &out);
    host::Key_LayoutUp(0x24, &out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()),
              (std::vector<int>{0x08, 0x2A, 0x88, 0xAA, 0x35, 0xAA, 0xB5}));

    // Caps Lock and the right Shift give capitals as the layout does.
    out.clear();
    host::Key_LayoutDown(0x39, &out);  // Caps Lock: an ordinary key of the program
    host::Key_LayoutUp(0x39, &out);
    host::Key_LayoutDown(0x04, &out);
    host::Key_LayoutText("A", &out);
    host::Key_LayoutUp(0x04, &out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{0x3A, 0xBA, 0x2A, 0x1E, 0x9E, 0xAA}));
}

TEST(KeyLayout, FocusLossReleasesHeldKeysAndTheFakedShift) {
    host::Key_LayoutReset(host::KeyMap::Host);
    std::vector<std::uint8_t> out;
    host::Key_LayoutDown(0x25, &out);  // German Shift is not held: ( fakes it
    host::Key_LayoutDown(host::kUsageRShift, &out);
    host::Key_LayoutDown(0x25, &out);
    host::Key_LayoutText("(", &out);
    host::Key_LayoutDown(0x52, &out);  // Up
    out.clear();
    EXPECT_EQ(host::Key_LayoutReleaseAll(&out), 3);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{0x8A, 0xE0, 0xC8, 0xB6, 0xAA}));
    for (int u = 0; u < host::kUsageCount; ++u) EXPECT_FALSE(host::Key_LayoutHeld(u)) << u;
    out.clear();
    EXPECT_EQ(host::Key_LayoutReleaseAll(&out), 0);
    EXPECT_TRUE(out.empty());
}

// Text that comes with no key (an input method's) is typed as taps; the keypad without Num
// Lock is the cursor block; the US map takes every key by its position, as the key script.
TEST(KeyLayout, TextAloneTheKeypadAndTheUsMap) {
    host::Key_LayoutReset(host::KeyMap::Host);
    std::vector<std::uint8_t> out;
    host::Key_LayoutText("aB", &out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA}));
    EXPECT_EQ(Type({0x60, false, false, nullptr}), (std::vector<int>{0x48, 0xC8})) << "keypad 8 without Num Lock";
    EXPECT_EQ(Type({0x60, false, false, "8"}), (std::vector<int>{0x09, 0x89})) << "keypad 8 with Num Lock";
    EXPECT_EQ(Type({0x55, false, false, "*"}), (std::vector<int>{0x37, 0xB7})) << "keypad *";

    host::Key_LayoutReset(host::KeyMap::Us);
    EXPECT_EQ(Type({0x25, true, false, "("}), (std::vector<int>{0x2A, 0x09, 0x89, 0xAA})) << "German Shift+8 by position";
    EXPECT_EQ(Type({0x14, false, true, "@"}), (std::vector<int>{0xE0, 0x38, 0x10, 0x90, 0xE0, 0xB8})) << "AltGr+Q by position";
    EXPECT_EQ(Type({0x35, true, false, nullptr}), (std::vector<int>{0x2A, 0x29, 0xA9, 0xAA})) << "Shift and the console key";
    EXPECT_EQ(Type({0x2F, false, false, nullptr}), (std::vector<int>{0x1A, 0x9A})) << "a dead key is its key";
    out.clear();
    host::Key_LayoutText("x", &out);
    EXPECT_TRUE(out.empty()) << "text alone types nothing by position";
    host::Key_LayoutReset(host::KeyMap::Host);
}

// The host's copy of the program's character table must give each character the program's
// own translation gives, and nothing the program cannot type.
TEST(KeyLayout, TheCharacterTableIsTheProgramsOwn) {
    int found = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        bool inProgram = false;
        for (int i = 0; i < grapher::KEY_NCHARS - 1; ++i)
            if (grapher::key_key2chartab[i][1] == c || grapher::key_key2chartab[i][2] == c) inProgram = true;
        std::uint8_t scan = 0;
        bool shift = false;
        ASSERT_EQ(host::Key_ScanForChar(static_cast<char>(c), &scan, &shift), inProgram) << static_cast<char>(c);
        if (!inProgram) continue;
        ++found;
        grapher::key_isshiftp = shift ? 1 : 0;
        EXPECT_EQ(grapher::Key_Key2Char(scan), c) << static_cast<char>(c);
    }
    grapher::key_isshiftp = 0;
    EXPECT_EQ(found, 95 - 2) << "all printable ASCII but ` and ~";
}

// The keys the program acts on, by the host's names: the front ends must send the very
// codes the program and the machine name.
TEST(KeyTable, HostKeyNamesSendTheNamedScanCodes) {
    using namespace grapher;
    struct Case {
        const char *name;
        int make;
        bool extended;
    } cases[] = {{"esc", SC_ESC, false},      {"enter", SC_ENTER, false},   {"bcksp", SC_BACKSPACE, false},
                 {"tab", SC_TAB, false},      {"space", SC_SPACE, false},   {"~", SC_GRAVE, false},
                 {"lshift", SC_LSHIFT, false}, {"rshift", SC_RSHIFT, false}, {"ctrl", SC_CTRL, false},
                 {"alt", SC_ALT, false},      {"f1", SC_F1, false},         {"f10", SC_F10, false},
                 {"f11", SC_F11, false},      {"f12", SC_F12, false},       {"home", SC_HOME, true},
                 {"up", SC_UP, true},         {"pgup", SC_PGUP, true},      {"left", SC_LEFT, true},
                 {"right", SC_RIGHT, true},   {"end", SC_END, true},        {"down", SC_DOWN, true},
                 {"pgdown", SC_PGDOWN, true}, {"ins", SC_INS, true},        {"del", SC_DEL, true}};
    for (const Case &c : cases) {
        const host::ScanCode sc = host::Key_ScanForUsage(host::Key_UsageForName(c.name));
        EXPECT_EQ(sc.make, c.make) << c.name;
        EXPECT_EQ(sc.extended, c.extended) << c.name;
        std::uint8_t b[2] = {0, 0};
        const int n = host::Key_BreakBytes(host::Key_UsageForName(c.name), b);
        ASSERT_GE(n, 1) << c.name;
        EXPECT_EQ(b[n - 1], c.make | SC_BREAK) << c.name;
        if (c.extended) {
            EXPECT_EQ(b[0], SC_PREFIX_E0) << c.name;
        }
    }
}

}  // namespace
