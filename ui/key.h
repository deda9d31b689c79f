// key.h -- the keyboard: the IRQ 1 handler's press-flag table, the key map, the left Shift
// state and the key-to-character table the console's edit line is fed from.
//
// Key codes are scan code set 1 numbers 0-127.  The handler sets key_keytab[map[s]] = 1 on
// a make code and 0 on a break code; consumers read and clear the flags once per frame.
// The left Shift key (0x2A) only drives key_isshiftp and is never mapped.
#pragma once

#include <cstdint>

#include "sys/platform.h"

namespace grapher {

enum { KEY_NCODES = 128, KEY_NCHARS = 55, KEY_NAMELEN = 8 };

// Press flag per key code: 1 after a make code, 0 after a break or once a sweep read it.
extern volatile std::uint8_t key_keytab[KEY_NCODES];
// The key map: entry s is the key code whose flag scan code s sets (identity unless bound).
extern std::uint8_t key_scantokeytab[KEY_NCODES];
// The map as Key_Defaults saved it, for Key_Restore.
extern std::uint8_t key_scantokeytab_save[KEY_NCODES];
// 1 while the left Shift key is held.
extern volatile std::uint8_t key_isshiftp;
// Vector 09h as InitKeySys found it; CloseKeySys puts it back.
extern PlatVector oldint09vec;
// {scan code, character, character with left Shift}, ascending, then one all-zero row.
extern const std::uint8_t key_key2chartab[KEY_NCHARS][3];
// Entry i names scan code i + 1 (NUL-padded); use Key_Name rather than indexing it.
extern const char key_names[KEY_NCODES][KEY_NAMELEN];

// Every keyboard global back at its program-start value: no flags, an all-zero map and
// saved map, Shift up, no saved vector, no handler counted as installed.  The machine's
// vector is not touched: close the keyboard first, or start a new machine.
void Key_ResetState();

// Clears the flags, makes the map the identity, saves vector 09h and installs the handler.
// 1 when the vector was installed, 0 otherwise.
int InitKeySys();
// Puts the saved vector back: 0 on success, -1 when the call failed.  Without an installed
// handler (never installed, or already removed) it does nothing and gives 0.
int CloseKeySys();
// The IRQ 1 handler: one byte from port 60h per call.
void Int09_Keyboard_Handler();

// The character of a key code under the current left Shift state; 0 when it has none.
int Key_Key2Char(int key);
// Reads and clears one press flag; 0 for a code outside 0-127.
int Key_CGet(int key);
// Exchanges map entries: scan code b then sets key a's flag and scan code a key b's.
// 1 done, 0 refused (a code outside 0-127).
int Key_Bind(int a, int b);
// Saves the map, then makes it the identity and clears every flag.
void Key_Defaults();
// Puts the saved map back and clears every flag.
void Key_Restore();
// The name of scan code code ("" for 0, unnamed and out-of-range codes).
const char *Key_Name(int code);

}  // namespace grapher
