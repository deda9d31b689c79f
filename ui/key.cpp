// key.cpp -- the keyboard interrupt handler, the key map and the character table.
#include "ui/key.h"

#include <cstring>

#include "sys/pcfacts.h"

namespace grapher {

// Shared between interrupt time and the main program: Int09_Keyboard_Handler writes the flags
// while Key_CGet and the menu's sweep read and clear them, hence volatile.
volatile std::uint8_t key_keytab[KEY_NCODES];
std::uint8_t key_scantokeytab[KEY_NCODES];
std::uint8_t key_scantokeytab_save[KEY_NCODES];
volatile std::uint8_t key_isshiftp;
PlatVector oldint09vec;

// Set only while our handler is the vector, so a second CloseKeySys (or one without an
// InitKeySys) never writes a stale or empty vector back.
static int key_installed = 0;

// Key_Key2Char searches this by halves, so a new row must go in at its place by scan code, with
// KEY_NCHARS raised to match. The closing zero row is probed only after every real row has proved
// too small, so it does not upset the search.
const std::uint8_t key_key2chartab[KEY_NCHARS][3] = {
    {0x02, '1', '!'},   {0x03, '2', '@'},   {0x04, '3', '#'},   {0x05, '4', '$'},
    {0x06, '5', '%'},   {0x07, '6', '^'},   {0x08, '7', '&'},   {0x09, '8', '*'},
    {0x0A, '9', '('},   {0x0B, '0', ')'},   {0x0C, '-', '_'},   {0x0D, '=', '+'},
    {0x0E, 0x08, 0x08}, {0x0F, 0x09, 0x09}, {0x10, 'q', 'Q'},   {0x11, 'w', 'W'},
    {0x12, 'e', 'E'},   {0x13, 'r', 'R'},   {0x14, 't', 'T'},   {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},   {0x17, 'i', 'I'},   {0x18, 'o', 'O'},   {0x19, 'p', 'P'},
    {0x1A, '[', '{'},   {0x1B, ']', '}'},   {0x1C, 0x0A, 0x0A}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},   {0x20, 'd', 'D'},   {0x21, 'f', 'F'},   {0x22, 'g', 'G'},
    {0x23, 'h', 'H'},   {0x24, 'j', 'J'},   {0x25, 'k', 'K'},   {0x26, 'l', 'L'},
    {0x27, ';', ':'},   {0x28, '\'', '"'},  {0x2B, '\\', '|'},  {0x2C, 'z', 'Z'},
    {0x2D, 'x', 'X'},   {0x2E, 'c', 'C'},   {0x2F, 'v', 'V'},   {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},   {0x32, 'm', 'M'},   {0x33, ',', '<'},   {0x34, '.', '>'},
    {0x35, '/', '?'},   {0x37, '*', '-'},  // keypad star; Shift gives a minus
    {0x39, ' ', ' '},   {0x4A, '-', '-'},   {0x4E, '+', '+'},   {0x53, 0x7F, 0x7F},
    {0, 0, 0},
};

// Seven characters is the longest name that still leaves room for the NUL. Rows after F12 are
// zero-filled and read as empty strings.
const char key_names[KEY_NCODES][KEY_NAMELEN] =
    {
        "esc",     "1",       "2",    "3",      "4",     "5",   "6",    "7",   "8",
        "9",       "0",       "-",    "=",      "bcksp", "tab",  // 01-0F
        "q",       "w",       "e",    "r",      "t",     "y",   "u",    "i",   "o",
        "p",       "[",       "]",    "enter",  "ctrl",  // 10-1D
        "a",       "s",       "d",    "f",      "g",     "h",   "j",    "k",   "l",
        ";",       "'",       "~",    "lshift", "\\",  // 1E-2B
        "z",       "x",       "c",    "v",      "b",     "n",   "m",    ",",   ".",
        "/",       "rshift",  "*",    "alt",    "space",  // 2C-39
        "capslck", "F1",      "F2",   "F3",     "F4",    "F5",  "F6",   "F7",  "F8",
        "F9",      "F10",  // 3A-44
        "numlck",  "scrllck", "home", "up",     "pgup",  "-",   "left", "5",   "right",
        "+",       "end",                                                              // 45-4F
        "down",    "pgdown",  "ins",  "del",    "",      "",    "",     "F11", "F12",  // 50-58
};

static void Key_ClearFlags() {
    for (int i = 0; i < KEY_NCODES; ++i) key_keytab[i] = 0;
}

static void Key_Identity() {
    for (int i = 0; i < KEY_NCODES; ++i) key_scantokeytab[i] = static_cast<std::uint8_t>(i);
}

// With the identity map, pressing A delivers 0x1E and sets flag 0x1E to 1; releasing it delivers
// 0x9E, the same code with the break bit, and sets the flag to 0. A held key repeats its make
// code, so a flag already consumed is set again.
void Int09_Keyboard_Handler() {
    Plat_Cli();
    const std::uint8_t b = Plat_In8(PORT_KBD_DATA);
    const int s = b & SC_CODE_MASK;
    const std::uint8_t state = (b & SC_BREAK) ? 0 : 1;
    // Shift bypasses both the map and the flag table, so rebinding keys or clearing the flags
    // leaves a held Shift in force.
    if (s == SC_LSHIFT) {
        key_isshiftp = state;
    } else {
        // The map only ever holds 0-127 (Key_Bind refuses anything else); the mask keeps a
        // corrupted entry inside the table all the same.
        key_keytab[key_scantokeytab[s] & SC_CODE_MASK] = state;
    }
    // Without this end-of-interrupt the controller would hold back further keyboard interrupts.
    Plat_Out8(PORT_PIC_CMD, PIC_EOI);
    Plat_Sti();
}

int InitKeySys() {
    Key_ClearFlags();
    // The map must be filled before the handler goes in: it starts as all zeros, which would send
    // each mapped key to flag 0.
    Key_Identity();
    key_isshiftp = 0;
    if (key_installed) CloseKeySys();  // never save our own handler as the old vector
    if (!Plat_GetVector(INT_KEYBOARD, &oldint09vec)) return 0;
    PlatVector v;
    v.fn = Int09_Keyboard_Handler;
    v.sel = Plat_CodeSel();
    if (!Plat_SetVector(INT_KEYBOARD, &v)) return 0;
    key_installed = 1;
    return 1;
}

int CloseKeySys() {
    if (!key_installed) return 0;
    // On failure key_installed stays 1, so a later call can try again.
    if (!Plat_SetVector(INT_KEYBOARD, &oldint09vec)) return -1;
    key_installed = 0;
    return 0;
}

// Key 0x1E is hit at the first probe, row (0 + 54) / 2 = 27, and gives 'a', or 'A' with left Shift
// down.
int Key_Key2Char(int key) {
    const int t = key_isshiftp ? 1 : 0;
    int lo = 0, hi = KEY_NCHARS - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int sc = key_key2chartab[mid][0];
        if (sc == key) return key_key2chartab[mid][1 + t];
        if (sc > key)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

int Key_CGet(int key) {
    if (key < 0 || key >= KEY_NCODES) return 0;
    const int v = key_keytab[key];
    // Clearing makes one press count once; the flag stays 0 until the next make code.
    key_keytab[key] = 0;
    return v;
}

int Key_Bind(int a, int b) {
    if (a < 0 || a >= KEY_NCODES || b < 0 || b >= KEY_NCODES) return 0;
    // From the identity map, Key_Bind(0x1E, 0x30) makes A set flag 0x30 and B set flag 0x1E.
    // Repeating the call changes nothing.
    key_scantokeytab[b] = static_cast<std::uint8_t>(a);
    key_scantokeytab[a] = static_cast<std::uint8_t>(b);
    return 1;
}

void Key_Defaults() {
    // There is a single save slot, so a second call before Key_Restore replaces the saved map with
    // the identity.
    std::memcpy(key_scantokeytab_save, key_scantokeytab, KEY_NCODES);
    Key_Identity();
    Key_ClearFlags();
}

void Key_Restore() {
    // Relies on an earlier Key_Defaults, since the save slot starts as all zeros.
    std::memcpy(key_scantokeytab, key_scantokeytab_save, KEY_NCODES);
    Key_ClearFlags();
}

const char *Key_Name(int code) {
    if (code < 1 || code >= KEY_NCODES) return "";
    return key_names[code - 1];
}

void Key_ResetState() {
    for (auto &flag : key_keytab) flag = 0;  // volatile: no memset
    std::memset(key_scantokeytab, 0, sizeof key_scantokeytab);
    std::memset(key_scantokeytab_save, 0, sizeof key_scantokeytab_save);
    key_isshiftp = 0;
    std::memset(&oldint09vec, 0, sizeof oldint09vec);
    // The saved vector was just wiped; with this at 0, CloseKeySys will not install it.
    key_installed = 0;
}

}  // namespace grapher
