// keytable.cpp -- HID usage to scan code set 1, and the name maps that lead to a usage.

#include "host/keytable.h"

#include <cstring>
#include <string>
#include <vector>

namespace host {

namespace {

// Set-1 make code per HID usage; 0xE0xx marks a grey key that sends the 0xE0 prefix first.
// Pause is left out: it sends a six-byte sequence with no release, which the program's
// one-byte-per-key handler could only misread.
// Eight usages a row, under the line that names them (the formatter would put one a line).
// clang-format off
const std::uint16_t kUsageToSet1[kUsageCount] = {
    // 0x00 (no event, roll-over, POST fail, undefined), a b c d
    0x00, 0x00, 0x00, 0x00, 0x1E, 0x30, 0x2E, 0x20,
    // 0x08 e f g h i j k l
    0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,
    // 0x10 m n o p q r s t
    0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14,
    // 0x18 u v w x y z 1 2
    0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x02, 0x03,
    // 0x20 3 4 5 6 7 8 9 0
    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // 0x28 Enter Esc Backspace Tab Space - = [
    0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A,
    // 0x30 ] \ non-US-# ; ' ` , .
    0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34,
    // 0x38 / CapsLock F1 F2 F3 F4 F5 F6
    0x35, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
    // 0x40 F7 F8 F9 F10 F11 F12 PrintScreen ScrollLock
    0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0xE037, 0x46,
    // 0x48 Pause Insert Home PageUp Delete End PageDown Right
    0x00, 0xE052, 0xE047, 0xE049, 0xE053, 0xE04F, 0xE051, 0xE04D,
    // 0x50 Left Down Up NumLock KP/ KP* KP- KP+
    0xE04B, 0xE050, 0xE048, 0x45, 0xE035, 0x37, 0x4A, 0x4E,
    // 0x58 KPEnter KP1 KP2 KP3 KP4 KP5 KP6 KP7
    0xE01C, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47,
    // 0x60 KP8 KP9 KP0 KP. non-US-\ Application Power KP=
    0x48, 0x49, 0x52, 0x53, 0x56, 0xE05D, 0xE05E, 0x59,
    // 0x68 F13-F20
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
    // 0x70 F21 F22 F23 F24, Execute Help Menu Select
    0x6C, 0x6D, 0x6E, 0x76, 0x00, 0x00, 0x00, 0x00,
    // 0x78 Stop Again Undo Cut Copy Paste Find Mute
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0x80 VolumeUp VolumeDown locking keys, KP-comma KP-equal (AS/400), Ro
    0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x73,
    // 0x88 Katakana/Hiragana Yen Henkan Muhenkan, International 6-9
    0x70, 0x7D, 0x79, 0x7B, 0x00, 0x00, 0x00, 0x00,
    // 0x90 LANG1-LANG8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0x98 LANG9, AltErase SysReq Cancel Clear Prior Return Separator
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xA0 Out Oper Clear/Again CrSel/Props ExSel, reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xA8 reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xB0 keypad extras
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xB8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xC0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xC8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xD0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xD8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 0xE0 LeftCtrl LeftShift LeftAlt LeftGUI RightCtrl RightShift RightAlt RightGUI
    0x1D, 0x2A, 0x38, 0xE05B, 0xE01D, 0x36, 0xE038, 0xE05C,
};
// clang-format on

// What the main block types on a US keyboard, without and with Shift, per usage 0x00-0x38.
const char kUsUnshifted[] = "\0\0\0\0abcdefghijklmnopqrstuvwxyz1234567890\n\0\0\t -=[]\\\0;'`,./";
const char kUsShifted[] = "\0\0\0\0ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()\n\0\0\t _+{}|\0:\"~<>?";
constexpr int kUsChars = 0x39;
static_assert(sizeof(kUsUnshifted) == kUsChars + 1, "one character per usage 0x00-0x38");
static_assert(sizeof(kUsShifted) == kUsChars + 1, "one character per usage 0x00-0x38");

struct NamedUsage {
    const char *name;
    int usage;
};

// The key script's names, read like the keyboard's labels (the lock keys as the program's
// own key names spell them): one for every key the table gives a scan code, so a recorded
// session can name whatever the program received.  The first name of a usage is the one a
// recording writes.  Both tables are laid out by hand, a row of keys a line (the formatter
// would put one a line).
// clang-format off
const NamedUsage kHostNames[] = {
    {"esc", 0x29},     {"enter", 0x28},   {"space", 0x2C},   {"tab", 0x2B},      {"bcksp", 0x2A},
    {"up", 0x52},      {"down", 0x51},    {"left", 0x50},    {"right", 0x4F},    {"home", 0x4A},
    {"end", 0x4D},     {"pgup", 0x4B},    {"pgdown", 0x4E},  {"ins", 0x49},      {"del", 0x4C},
    {"lshift", 0xE1},  {"rshift", 0xE5},  {"ctrl", 0xE0},    {"alt", 0xE2},      {"rctrl", 0xE4},
    {"ralt", 0xE6},    {"lwin", 0xE3},    {"rwin", 0xE7},    {"menu", 0x65},     {"capslck", 0x39},
    {"numlck", 0x53},  {"scrllck", 0x47}, {"prtsc", 0x46},   {"f1", 0x3A},       {"f2", 0x3B},
    {"f3", 0x3C},      {"f4", 0x3D},      {"f5", 0x3E},      {"f6", 0x3F},       {"f7", 0x40},
    {"f8", 0x41},      {"f9", 0x42},      {"f10", 0x43},     {"f11", 0x44},      {"f12", 0x45},
    {"f13", 0x68},     {"f14", 0x69},     {"f15", 0x6A},     {"f16", 0x6B},      {"f17", 0x6C},
    {"f18", 0x6D},     {"f19", 0x6E},     {"f20", 0x6F},     {"f21", 0x70},      {"f22", 0x71},
    {"f23", 0x72},     {"f24", 0x73},     {"kp0", 0x62},     {"kp1", 0x59},      {"kp2", 0x5A},
    {"kp3", 0x5B},     {"kp4", 0x5C},     {"kp5", 0x5D},     {"kp6", 0x5E},      {"kp7", 0x5F},
    {"kp8", 0x60},     {"kp9", 0x61},     {"kp.", 0x63},     {"kp/", 0x54},      {"kp*", 0x55},
    {"kp-", 0x56},     {"kp+", 0x57},     {"kpenter", 0x58}, {"kp=", 0x67},      {"kp,", 0x85},
    // The keys of ISO and Japanese keyboards and the power key.
    {"102nd", 0x64},   {"ro", 0x87},      {"kana", 0x88},    {"yen", 0x89},      {"henkan", 0x8A},
    {"muhenkan", 0x8B}, {"power", 0x66},
};

// KeyboardEvent.code values (UI Events KeyboardEvent code values) that have a set-1 code.
const NamedUsage kDomCodes[] = {
    {"KeyA", 0x04}, {"KeyB", 0x05}, {"KeyC", 0x06}, {"KeyD", 0x07}, {"KeyE", 0x08},
    {"KeyF", 0x09}, {"KeyG", 0x0A}, {"KeyH", 0x0B}, {"KeyI", 0x0C}, {"KeyJ", 0x0D},
    {"KeyK", 0x0E}, {"KeyL", 0x0F}, {"KeyM", 0x10}, {"KeyN", 0x11}, {"KeyO", 0x12},
    {"KeyP", 0x13}, {"KeyQ", 0x14}, {"KeyR", 0x15}, {"KeyS", 0x16}, {"KeyT", 0x17},
    {"KeyU", 0x18}, {"KeyV", 0x19}, {"KeyW", 0x1A}, {"KeyX", 0x1B}, {"KeyY", 0x1C},
    {"KeyZ", 0x1D},
    {"Digit1", 0x1E}, {"Digit2", 0x1F}, {"Digit3", 0x20}, {"Digit4", 0x21}, {"Digit5", 0x22},
    {"Digit6", 0x23}, {"Digit7", 0x24}, {"Digit8", 0x25}, {"Digit9", 0x26}, {"Digit0", 0x27},
    {"Enter", 0x28}, {"Escape", 0x29}, {"Backspace", 0x2A}, {"Tab", 0x2B}, {"Space", 0x2C},
    {"Minus", 0x2D}, {"Equal", 0x2E}, {"BracketLeft", 0x2F}, {"BracketRight", 0x30},
    {"Backslash", 0x31}, {"IntlHash", 0x32}, {"Semicolon", 0x33}, {"Quote", 0x34},
    {"Backquote", 0x35}, {"Comma", 0x36}, {"Period", 0x37}, {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"F1", 0x3A}, {"F2", 0x3B}, {"F3", 0x3C}, {"F4", 0x3D}, {"F5", 0x3E}, {"F6", 0x3F},
    {"F7", 0x40}, {"F8", 0x41}, {"F9", 0x42}, {"F10", 0x43}, {"F11", 0x44}, {"F12", 0x45},
    {"PrintScreen", 0x46}, {"ScrollLock", 0x47}, {"Pause", 0x48}, {"Insert", 0x49},
    {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete", 0x4C}, {"End", 0x4D}, {"PageDown", 0x4E},
    {"ArrowRight", 0x4F}, {"ArrowLeft", 0x50}, {"ArrowDown", 0x51}, {"ArrowUp", 0x52},
    {"NumLock", 0x53}, {"NumpadDivide", 0x54}, {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57}, {"NumpadEnter", 0x58},
    {"Numpad1", 0x59}, {"Numpad2", 0x5A}, {"Numpad3", 0x5B}, {"Numpad4", 0x5C},
    {"Numpad5", 0x5D}, {"Numpad6", 0x5E}, {"Numpad7", 0x5F}, {"Numpad8", 0x60},
    {"Numpad9", 0x61}, {"Numpad0", 0x62}, {"NumpadDecimal", 0x63}, {"IntlBackslash", 0x64},
    {"ContextMenu", 0x65}, {"Power", 0x66}, {"NumpadEqual", 0x67},
    {"F13", 0x68}, {"F14", 0x69}, {"F15", 0x6A}, {"F16", 0x6B}, {"F17", 0x6C}, {"F18", 0x6D},
    {"F19", 0x6E}, {"F20", 0x6F}, {"F21", 0x70}, {"F22", 0x71}, {"F23", 0x72}, {"F24", 0x73},
    {"NumpadComma", 0x85}, {"IntlRo", 0x87}, {"KanaMode", 0x88}, {"IntlYen", 0x89},
    {"Convert", 0x8A}, {"NonConvert", 0x8B},
    {"ControlLeft", 0xE0}, {"ShiftLeft", 0xE1}, {"AltLeft", 0xE2}, {"MetaLeft", 0xE3},
    {"ControlRight", 0xE4}, {"ShiftRight", 0xE5}, {"AltRight", 0xE6}, {"MetaRight", 0xE7},
    // Older browsers' names for the same keys.
    {"OSLeft", 0xE3}, {"OSRight", 0xE7},
};
// clang-format on

bool EqualNoCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

int Bytes(int usage, std::uint8_t out[2], std::uint8_t releaseBit) {
    ScanCode sc = Key_ScanForUsage(usage);
    if (sc.make == 0) return 0;
    int n = 0;
    if (sc.extended) out[n++] = 0xE0;
    out[n++] = static_cast<std::uint8_t>(sc.make | releaseBit);
    return n;
}

}  // namespace

ScanCode Key_ScanForUsage(int usage) {
    if (usage < 0 || usage >= kUsageCount) return ScanCode{0, false};
    std::uint16_t v = kUsageToSet1[usage];
    return ScanCode{static_cast<std::uint8_t>(v & 0xFF), (v & 0xFF00) == 0xE000};
}

int Key_MakeBytes(int usage, std::uint8_t out[2]) { return Bytes(usage, out, 0x00); }
int Key_BreakBytes(int usage, std::uint8_t out[2]) { return Bytes(usage, out, 0x80); }

int Key_UsageForName(const char *name) {
    if (name == nullptr || name[0] == 0) return -1;
    if (name[1] == 0) {
        // A single character names the key it is printed on, shifted or not.
        char c = name[0];
        if (c <= ' ' || c > '~') return -1;
        bool shift = false;
        return Key_UsageForChar(c, &shift);
    }
    for (const NamedUsage &n : kHostNames)
        if (EqualNoCase(n.name, name)) return n.usage;
    return -1;
}

int Key_UsageForDomCode(const char *code) {
    if (code == nullptr) return -1;
    for (const NamedUsage &n : kDomCodes)
        if (std::strcmp(n.name, code) == 0) return n.usage;
    return -1;
}

int Key_UsageForChar(char c, bool *shift) {
    if (c == 0) return -1;
    for (int u = 0; u < kUsChars; ++u) {
        if (kUsUnshifted[u] == c) {
            if (shift) *shift = false;
            return u;
        }
        if (kUsShifted[u] == c) {
            if (shift) *shift = true;
            return u;
        }
    }
    return -1;
}

int Key_UsageForScan(ScanCode sc) {
    if (sc.make == 0) return -1;
    for (int u = 0; u < kUsageCount; ++u) {
        const ScanCode k = Key_ScanForUsage(u);
        if (k.make == sc.make && k.extended == sc.extended) return u;
    }
    return -1;
}

std::string Key_NameForUsage(int usage) {
    if (usage < 0 || usage >= kUsageCount || Key_ScanForUsage(usage).make == 0)
        return std::string();
    for (const NamedUsage &n : kHostNames)
        if (n.usage == usage) return n.name;
    if (usage == kUsageGrave) return "~";  // the console key, as the manual names it
    if (usage < kUsChars) {
        const char c = kUsUnshifted[usage];
        if (c > ' ' && c <= '~') return std::string(1, c);
    }
    // A key that sends another's bytes (the ISO keyboard's # sends the backslash's) goes by
    // that key's name.
    const int same = Key_UsageForScan(Key_ScanForUsage(usage));
    return same >= 0 && same != usage ? Key_NameForUsage(same) : std::string();
}

// ---- the user's layout -------------------------------------------------------------------

namespace {

// The program's character table as its console translates keys (scan code, character
// without and with the left Shift): what a character must arrive as.  Printable entries only;
// Backspace, Tab, Enter and Del come by position.
struct ProgramChar {
    std::uint8_t scan;
    char plain, shifted;
};
const ProgramChar kProgramChars[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},  {0x37, '*', '-'}, {0x39, ' ', ' '}, {0x4A, '-', '-'}, {0x4E, '+', '+'},
};

constexpr std::uint8_t kScanLShift = 0x2A;

struct HeldKey {
    bool down = false;
    bool translated = false;  // sent as a character: its release puts the Shift back
    std::uint8_t make = 0;    // what its press sent
    bool extended = false;
};

struct Layout {
    KeyMap map = KeyMap::Host;
    bool userShift = false;     // the user holds the left Shift
    bool programShift = false;  // what the program was last told of the left Shift
    int pending = -1;           // a key that may type, waiting for its character
    bool ownText = false;       // the last press went by position: text right after is its own
    bool afterConsole = false;  // the last press was the console key (a dead key on some layouts)
    bool accent = false;        // the pending key came right after the console key
    HeldKey held[kUsageCount];
};

Layout g_layout;

bool IsKeypadUsage(int usage) {
    return (usage >= 0x54 && usage <= 0x57) || (usage >= 0x59 && usage <= 0x63) || usage == 0x67;
}

// Keys that type a character on some layout: the main block's letters, digits and marks,
// Space, the keypad, and the extra keys of non-US keyboards.
bool MayType(int usage) {
    return (usage >= 0x04 && usage <= 0x27) || (usage >= 0x2C && usage <= 0x34) ||
           (usage >= 0x36 && usage <= 0x38) || IsKeypadUsage(usage) || usage == 0x64 ||
           usage == 0x85 || usage == 0x87 || usage == 0x89;
}

void Put(std::vector<std::uint8_t> *out, std::uint8_t make, bool extended, bool release) {
    if (extended) out->push_back(0xE0);
    out->push_back(static_cast<std::uint8_t>(release ? make | 0x80 : make));
}

void SetShift(bool down, std::vector<std::uint8_t> *out) {
    if (g_layout.programShift == down) return;
    g_layout.programShift = down;
    Put(out, kScanLShift, false, !down);
}

// A key by its position: its own make, remembered for its release.
void PositionDown(int usage, std::vector<std::uint8_t> *out) {
    ScanCode sc = Key_ScanForUsage(usage);
    if (sc.make == 0) return;
    HeldKey &h = g_layout.held[usage];
    h.down = true;
    h.translated = false;
    h.make = sc.make;
    h.extended = sc.extended;
    if (usage == kUsageLShift) {
        g_layout.userShift = true;
        g_layout.programShift = true;
    }
    Put(out, sc.make, sc.extended, false);
}

// The press of a key typing c: the program's key for c, with the left Shift as it needs.
void CharDown(int usage, char c, std::vector<std::uint8_t> *out) {
    std::uint8_t scan = 0;
    bool shift = false;
    if (!Key_ScanForChar(c, &scan, &shift)) return;  // the program cannot type it
    HeldKey &h = g_layout.held[usage];
    if (h.down && h.make != scan) {
        // The held key now types something else (a Shift came or went): the old one first.
        Put(out, h.make, h.extended, true);
    }
    SetShift(shift, out);
    Put(out, scan, false, false);
    h.down = true;
    h.translated = true;
    h.make = scan;
    h.extended = false;
}

void Release(int usage, std::vector<std::uint8_t> *out) {
    HeldKey &h = g_layout.held[usage];
    h.down = false;
    Put(out, h.make, h.extended, true);
    if (h.translated) {
        SetShift(g_layout.userShift, out);
    } else if (usage == kUsageLShift) {
        g_layout.userShift = false;
        g_layout.programShift = false;
    }
}

// One code point of UTF-8 text, or -1 past its end; *s moves past it (bad bytes count as
// one code point each, which no table has).
long NextCodePoint(const char **s) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(*s);
    if (*p == 0) return -1;
    int len = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 1;
    long cp = len == 1 ? *p : *p & (0x3F >> (len - 1));
    int i = 1;
    for (; i < len && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    if (i < len) {
        *s += i;
        return 0x110000;  // cut short
    }
    *s += len;
    return (len > 1 && cp < 0x80) ? 0x110000 : cp;
}

// Where the key left of 1 is a dead key (German ^), the input method puts its accent on the
// key typed next: a circumflexed letter, a superscript digit or sign, or the accent alone for
// Space.  The console key's accent is never typed, so the key's own character is: the letter
// without the accent, the digit or sign, the Space.  0 for any other text.
char WithoutConsoleAccent(long cp, int usage) {
    static const struct {
        long cp;
        char base;
    } kFolds[] = {
        {0xC2, 'A'},   {0xCA, 'E'},   {0xCE, 'I'},   {0xD4, 'O'},   {0xDB, 'U'},   {0xE2, 'a'},
        {0xEA, 'e'},   {0xEE, 'i'},   {0xF4, 'o'},   {0xFB, 'u'},   {0x108, 'C'},  {0x109, 'c'},
        {0x11C, 'G'},  {0x11D, 'g'},  {0x124, 'H'},  {0x125, 'h'},  {0x134, 'J'},  {0x135, 'j'},
        {0x15C, 'S'},  {0x15D, 's'},  {0x174, 'W'},  {0x175, 'w'},  {0x176, 'Y'},  {0x177, 'y'},
        {0x1E90, 'Z'}, {0x1E91, 'z'}, {0xB9, '1'},   {0xB2, '2'},   {0xB3, '3'},   {0x2070, '0'},
        {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'}, {0x2078, '8'}, {0x2079, '9'},
        {0x207A, '+'}, {0x207B, '-'}, {0x207C, '='}, {0x207D, '('}, {0x207E, ')'},
    };
    if (cp == '^' && usage == kUsageSpace) return ' ';
    for (const auto &f : kFolds)
        if (f.cp == cp) return f.base;
    return 0;
}

// A tap of the program's key for printable character cp, with the left Shift it needs (left
// as it is afterwards); false, nothing sent, for a character the program has no key for.
bool TapChar(long cp, std::vector<std::uint8_t> *out) {
    std::uint8_t scan = 0;
    bool shift = false;
    if (cp < 0x20 || cp >= 0x7F) return false;
    if (!Key_ScanForChar(static_cast<char>(cp), &scan, &shift)) return false;
    SetShift(shift, out);
    Put(out, scan, false, false);
    Put(out, scan, false, true);
    return true;
}

}  // namespace

bool Key_ScanForChar(char c, std::uint8_t *scan, bool *shift) {
    for (const ProgramChar &e : kProgramChars)
        if (e.plain == c) {
            *scan = e.scan;
            *shift = false;
            return true;
        }
    for (const ProgramChar &e : kProgramChars)
        if (e.shifted == c) {
            *scan = e.scan;
            *shift = true;
            return true;
        }
    return false;
}

void Key_LayoutReset(KeyMap map) {
    g_layout = Layout();
    g_layout.map = map;
}

KeyMap Key_LayoutMap() { return g_layout.map; }

bool Key_LayoutHeld(int usage) {
    return usage >= 0 && usage < kUsageCount && g_layout.held[usage].down;
}

void Key_LayoutSettle(std::vector<std::uint8_t> *out) {
    g_layout.ownText = false;
    const int usage = g_layout.pending;
    if (usage < 0) return;
    g_layout.pending = -1;
    // No character came: the keypad without Num Lock is the cursor block; anything else
    // was a dead key or a combination the layout types nothing with.
    if (IsKeypadUsage(usage)) PositionDown(usage, out);
}

void Key_LayoutDown(int usage, std::vector<std::uint8_t> *out) {
    Key_LayoutSettle(out);
    if (usage < 0 || usage >= kUsageCount) return;
    if (g_layout.map == KeyMap::Us) {
        PositionDown(usage, out);
        return;
    }
    if (usage == kUsageRAlt) return;  // AltGr: only the characters it makes count
    const bool afterConsole = g_layout.afterConsole;
    // Shift and Ctrl do not end a dead key's wait for the key it accents.
    const bool modifier = usage >= kUsageLCtrl;
    if (!modifier) g_layout.afterConsole = false;
    if (MayType(usage)) {
        g_layout.pending = usage;
        g_layout.accent = afterConsole;
        return;
    }
    // The key left of 1 is the console key on every layout; whatever it types there (a
    // dead key's accent, a character the program may also have) is not typed.
    g_layout.ownText = true;
    if (usage == kUsageGrave && (g_layout.userShift || g_layout.held[kUsageRShift].down)) {
        CharDown(usage, '^', out);
        return;
    }
    if (usage == kUsageGrave) g_layout.afterConsole = true;
    PositionDown(usage, out);
}

void Key_LayoutText(const char *utf8, std::vector<std::uint8_t> *out) {
    if (!utf8 || !*utf8) return;
    const int usage = g_layout.pending;
    const bool ownText = g_layout.ownText;
    const bool accent = g_layout.accent;
    g_layout.pending = -1;
    g_layout.ownText = false;
    g_layout.accent = false;
    if (g_layout.map == KeyMap::Us) return;  // positions only: the key itself was sent
    if (ownText) return;
    const char *s = utf8;
    long first = NextCodePoint(&s);
    if (usage >= 0 && *s == 0) {
        // The character of the key just pressed: it is held until that key is released.
        if (accent) {
            const char base = WithoutConsoleAccent(first, usage);
            if (base) first = base;
        }
        if (first >= 0x20 && first < 0x7F) CharDown(usage, static_cast<char>(first), out);
        return;
    }
    // Text on its own (an input method's, or more than one character for one key): taps.
    for (s = utf8;;) {
        long cp = NextCodePoint(&s);
        if (cp < 0) break;
        TapChar(cp, out);
    }
    SetShift(g_layout.userShift, out);
}

bool Key_LayoutTypeChar(long cp, std::vector<std::uint8_t> *out) {
    Key_LayoutSettle(out);
    const bool typed = TapChar(cp, out);
    SetShift(g_layout.userShift, out);
    return typed;
}

void Key_LayoutUp(int usage, std::vector<std::uint8_t> *out) {
    if (g_layout.pending == usage) g_layout.pending = -1;  // released before any character
    Key_LayoutSettle(out);
    if (usage < 0 || usage >= kUsageCount) return;
    if (g_layout.held[usage].down) {
        Release(usage, out);
        return;
    }
    // A release the front end had no press for (the key went down before it looked) is
    // passed on by position: at worst the program is told twice that a key is up.  Keys that
    // type were either held or typed nothing.
    if (g_layout.map == KeyMap::Host && (MayType(usage) || usage == kUsageRAlt)) return;
    std::uint8_t b[2];
    int n = Key_BreakBytes(usage, b);
    out->insert(out->end(), b, b + n);
    if (usage == kUsageLShift) {
        g_layout.userShift = false;
        g_layout.programShift = false;
    }
}

int Key_LayoutReleaseAll(std::vector<std::uint8_t> *out) {
    g_layout.pending = -1;
    g_layout.ownText = false;
    g_layout.afterConsole = false;
    g_layout.accent = false;
    int released = 0;
    for (int usage = 0; usage < kUsageCount; ++usage) {
        HeldKey &h = g_layout.held[usage];
        if (!h.down) continue;
        h.down = false;
        Put(out, h.make, h.extended, true);
        if (usage == kUsageLShift) g_layout.programShift = false;
        ++released;
    }
    g_layout.userShift = false;
    SetShift(false, out);
    return released;
}

}  // namespace host
