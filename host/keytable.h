// keytable.h -- the one key table of every front end: USB HID usage to PC scan code set 1,
// and the names that lead to a usage (headless key names, DOM `code` values, US characters).
//
// SDL scancodes are HID usages, and a browser's KeyboardEvent.code maps to one, so the SDL
// window, the headless key script and the web page all turn keys into bytes through here.
#pragma once

#include <cstdint>

namespace host {

// HID usages (keyboard page 07h) the front ends name directly.
enum : int {
    kUsageA = 0x04,
    kUsage1 = 0x1E,
    kUsageEnter = 0x28,
    kUsageEsc = 0x29,
    kUsageBackspace = 0x2A,
    kUsageTab = 0x2B,
    kUsageSpace = 0x2C,
    kUsageGrave = 0x35,  // the key left of 1
    kUsageF1 = 0x3A,
    kUsageF12 = 0x45,
    kUsageUp = 0x52,
    kUsageLCtrl = 0xE0,
    kUsageLShift = 0xE1,
    kUsageLAlt = 0xE2,
    kUsageRShift = 0xE5,
    kUsageCount = 0xE8  // usages 0x00-0xE7 are in the table
};

// A key's set-1 code: the make byte and whether the grey-key prefix 0xE0 goes before it.
// make == 0 means the usage has no scan code here.
struct ScanCode {
    std::uint8_t make;
    bool extended;
};

ScanCode Key_ScanForUsage(int usage);
// The bytes a press (make) or a release (break = make | 0x80) of the usage sends, each with
// the 0xE0 prefix for grey keys.  Returns how many bytes were stored in out (0, 1 or 2).
int Key_MakeBytes(int usage, std::uint8_t out[2]);
int Key_BreakBytes(int usage, std::uint8_t out[2]);

// The usage of a headless key name (esc, enter, f12, lshift, ~, any single printable
// character naming the key it is printed on, ...), case-insensitive.  -1 when unknown.
int Key_UsageForName(const char *name);
// The usage of a DOM KeyboardEvent.code value ("KeyA", "Backquote", "ShiftLeft", ...),
// exact case as the browser sends it.  -1 when unknown.
int Key_UsageForDomCode(const char *code);
// The key that types character c on a US keyboard, and whether Shift is held for it.
// Covers the printable ASCII characters, tab and newline; -1 for anything else.
int Key_UsageForChar(char c, bool *shift);

}  // namespace host
