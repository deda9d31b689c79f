// keytable.h -- the one key table of every front end: USB HID usage to PC scan code set 1,
// the names that lead to a usage (headless key names, DOM `code` values, US characters), and
// the user's layout turned into the program's keys.
//
// SDL scancodes are HID usages, and a browser's KeyboardEvent.code maps to one, so the SDL
// window, the headless key script and the web page all turn keys into bytes through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    kUsageRAlt = 0xE6,  // AltGr on the layouts that have one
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
// The way back, for writing a key script of what the program received: the first usage
// whose key sends these bytes (-1 for none), and a usage's key name, which
// Key_UsageForName reads back as a usage sending the same bytes ("" for a usage without a
// scan code).
int Key_UsageForScan(ScanCode sc);
std::string Key_NameForUsage(int usage);
// The usage of a DOM KeyboardEvent.code value ("KeyA", "Backquote", "ShiftLeft", ...),
// exact case as the browser sends it.  -1 when unknown.
int Key_UsageForDomCode(const char *code);
// The key that types character c on a US keyboard, and whether Shift is held for it.
// Covers the printable ASCII characters, tab and newline; -1 for anything else.
int Key_UsageForChar(char c, bool *shift);

// ---- the user's layout -----------------------------------------------------------------
// With KeyMap::Us a key is its position: the bytes of its usage, as on a US keyboard (the
// key script always works so).  With KeyMap::Host a key that types a printable character on
// the user's layout types that character in the program: the front end sends the scan code,
// and the left Shift state, that the program's character table gives that character; its
// release sends the break of what its press sent and puts the left Shift back as the user
// holds it.  The keys without a character (Esc, Enter, Backspace, Tab, the arrows, Home, End,
// PgUp, PgDn, Ins, Del, F1-F12), the modifiers and the key left of 1 (the console key) keep
// their positions; with Shift held the key left of 1 types ^ (on layouts such as German the
// one key that has it).  AltGr sends nothing of its own.  A character the program's table
// cannot give is dropped; so is a key that brings no character (a dead key), except on the
// keypad, whose keys without Num Lock are the cursor keys they are printed with.
enum class KeyMap { Us, Host };

// Forgets every held key and the Shift state, and sets the map.
void Key_LayoutReset(KeyMap map);
KeyMap Key_LayoutMap();
// The events of one key, each appending the bytes it sends to *out.  A press of a key that
// may type (Key_LayoutDown) waits for its character: Key_LayoutText right after it gives it,
// and any other call (or Key_LayoutSettle, once the front end has no more events) settles it
// without one.  Text with no key waiting (an input method's) is typed as taps.  Repeated
// presses are the typematic repeat.
void Key_LayoutDown(int usage, std::vector<std::uint8_t> *out);
void Key_LayoutText(const char *utf8, std::vector<std::uint8_t> *out);
void Key_LayoutUp(int usage, std::vector<std::uint8_t> *out);
void Key_LayoutSettle(std::vector<std::uint8_t> *out);
// One character typed as a tap whatever the map (an on-screen keyboard's, which has no key
// positions): the program's key for it with the left Shift it needs, which is then put back
// as the user holds it.  false, nothing sent, for a character the program's table has not.
bool Key_LayoutTypeChar(long codePoint, std::vector<std::uint8_t> *out);
// Releases every held key (the window or page lost the focus); returns how many.
int Key_LayoutReleaseAll(std::vector<std::uint8_t> *out);
bool Key_LayoutHeld(int usage);

// The scan code and left Shift state that give character c in the program (its console's
// character table: the US main block and the keypad's * - +, unshifted preferred).  false
// for a character the table has not.
bool Key_ScanForChar(char c, std::uint8_t *scan, bool *shift);

}  // namespace host
