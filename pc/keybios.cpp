// keybios.cpp -- the virtual PC's keyboard BIOS: the INT 09h handler that turns set-1 make
// codes into keystrokes in the BIOS buffer, INT 16h that reads them, and INT 1Ah's tick read.
#include <cstring>

#include "pc/state.h"

namespace vpc {

namespace {

using grapher::RealRegs;

// The BIOS data area's keyboard fields (offsets from its start).
constexpr std::uint32_t kFlags = BDA_KBD_FLAGS, kFlags2 = BDA_KBD_FLAGS2, kHead = BDA_KBD_HEAD,
                        kTail = BDA_KBD_TAIL;
constexpr std::uint16_t kBufStart = BDA_KBD_RING, kBufEnd = BDA_KBD_RING_END;
// The shift state in kFlags; kFlags2 holds the lock keys while they are down, in the same
// bit places.
constexpr std::uint8_t kRShift = 0x01, kLShift = 0x02, kCtrl = 0x04, kAlt = 0x08, kScroll = 0x10,
                       kNum = 0x20, kCaps = 0x40, kInsert = 0x80;
// The keystrokes' own codes for the keys that give no character under a modifier: F1 with
// Shift, Ctrl and Alt (F2-F10 follow), F11 (then F12, and both with Shift, Ctrl and Alt two
// apart), and Alt with the top row's 1 (up to =).
constexpr unsigned kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68, kF11 = 0x85, kAlt1 = 0x78;

// US layout, scan codes 00h-39h, without and with Shift.
const char kPlain[] =
    "\0\x1b"
    "1234567890-="
    "\b\t"
    "qwertyuiop[]"
    "\r\0"
    "asdfghjkl;'`"
    "\0\\"
    "zxcvbnm,./"
    "\0*\0 ";
const char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+"
    "\b\0"
    "QWERTYUIOP{}"
    "\r\0"
    "ASDFGHJKL:\"~"
    "\0|"
    "ZXCVBNM<>?"
    "\0*\0 ";
static_assert(sizeof kPlain == SC_CAPSLOCK + 1 && sizeof kShifted == SC_CAPSLOCK + 1,
              "one entry per scan code");

std::uint8_t *Bda() { return M.conv + BDA_BASE; }

// Head and tail as the program may have left them: anything outside the ring empties it.
void RingPointers(std::uint16_t *head, std::uint16_t *tail) {
    std::uint8_t *b = Bda();
    std::uint16_t h = Le16(b + kHead), t = Le16(b + kTail);
    auto ok = [](std::uint16_t p) { return p >= kBufStart && p < kBufEnd && !(p & 1); };
    if (!ok(h) || !ok(t)) {
        h = t = kBufStart;
        PutLe16(b + kHead, h);
        PutLe16(b + kTail, t);
    }
    *head = h;
    *tail = t;
}

std::uint16_t Next(std::uint16_t p) {
    return p + 2 >= kBufEnd ? kBufStart : static_cast<std::uint16_t>(p + 2);
}

bool Push(std::uint16_t key) {
    std::uint16_t h, t;
    RingPointers(&h, &t);
    std::uint16_t n = Next(t);
    if (n == h) return false;  // full: the keystroke is lost, as a BIOS beeps and drops it
    PutLe16(Bda() + t, key);
    PutLe16(Bda() + kTail, n);
    return true;
}

bool Peek(std::uint16_t *key) {
    std::uint16_t h, t;
    RingPointers(&h, &t);
    if (h == t) return false;
    *key = Le16(Bda() + h);
    return true;
}

void Drop() {
    std::uint16_t h, t;
    RingPointers(&h, &t);
    if (h != t) PutLe16(Bda() + kHead, Next(h));
}

// The keystroke (scan code << 8 | character) of a make code under the shift state f;
// 0 for a key that gives none.
std::uint16_t Keystroke(std::uint8_t s, bool e0, std::uint8_t f) {
    bool shift = f & (kLShift | kRShift), ctrl = f & kCtrl, alt = f & kAlt;
    auto key = [](unsigned scan, unsigned ch) {
        return static_cast<std::uint16_t>(scan << 8 | ch);
    };
    if (e0) {  // the grey keys: E0h in the character byte tells them from their twins
        if (s == SC_ENTER) return key(SC_PREFIX_E0, ctrl ? 0x0A : 0x0D);
        if (s == SC_SLASH) return key(SC_PREFIX_E0, '/');
        if (s >= SC_HOME && s <= SC_DEL && s != SC_KP_MINUS && s != SC_KP_5 && s != SC_KP_PLUS)
            return key(s, SC_PREFIX_E0);
        return 0;
    }
    if (s >= SC_F1 && s <= SC_F10)
        return key(alt     ? s - SC_F1 + kAltF1
                   : ctrl  ? s - SC_F1 + kCtrlF1
                   : shift ? s - SC_F1 + kShiftF1
                           : s,
                   0);
    if (s == SC_F11 || s == SC_F12) {
        unsigned n = s == SC_F11 ? kF11 : kF11 + 1;
        return key(alt ? n + 6 : ctrl ? n + 4 : shift ? n + 2 : n, 0);
    }
    if (s == SC_KP_MINUS) return key(s, '-');
    if (s == SC_KP_PLUS) return key(s, '+');
    if (s >= SC_HOME && s <= SC_DEL) {  // the keypad: digits while Num Lock and Shift differ
        if (alt) return 0;
        if (bool(f & kNum) != shift) return key(s, "789-456+1230."[s - SC_HOME]);
        return key(s, 0);
    }
    if (s >= SC_CAPSLOCK) return 0;
    char plain = kPlain[s];
    bool letter = plain >= 'a' && plain <= 'z';
    if (alt) {
        if (letter) return key(s, 0);
        if (s >= SC_1 && s <= SC_EQUALS) return key(s - SC_1 + kAlt1, 0);
        return 0;
    }
    if (ctrl) {
        if (letter) return key(s, plain - 'a' + 1);
        switch (s) {
        case SC_ESC: return key(s, 0x1B);
        case SC_2: return key(s, 0x00);
        case SC_6: return key(s, 0x1E);
        case SC_MINUS: return key(s, 0x1F);
        case SC_BACKSPACE: return key(s, 0x7F);
        case SC_LBRACKET: return key(s, 0x1B);
        case SC_RBRACKET: return key(s, 0x1D);
        case SC_ENTER: return key(s, 0x0A);
        case SC_BACKSLASH: return key(s, 0x1C);
        case SC_SPACE: return key(s, ' ');
        default: return 0;
        }
    }
    if (shift && s == SC_TAB) return key(s, 0);  // Shift-Tab
    char c = shift ? kShifted[s] : plain;
    if (letter && (f & kCaps)) c = shift ? plain : kShifted[s];
    if (!c) return 0;
    return key(s, static_cast<unsigned char>(c));
}

// Toggles a lock key once per press, not once per typematic repeat.
void Lock(std::uint8_t activeBit, std::uint8_t heldBit, bool make) {
    std::uint8_t *b = Bda();
    if (make) {
        if (!(b[kFlags2] & heldBit)) b[kFlags] ^= activeBit;
        b[kFlags2] |= heldBit;
    } else {
        b[kFlags2] &= static_cast<std::uint8_t>(~heldBit);
    }
}

void SetBit(std::uint32_t off, std::uint8_t bit, bool on) {
    std::uint8_t *b = Bda();
    b[off] = static_cast<std::uint8_t>(on ? b[off] | bit : b[off] & ~bit);
}

void BiosKey(std::uint8_t byte) {
    if (byte == SC_PREFIX_E0 || byte == SC_PREFIX_E1) {
        M.biosE0 = true;
        SetBit(BDA_KBD_STATUS3, KBD3_LAST_E0, true);
        return;
    }
    bool e0 = M.biosE0;
    M.biosE0 = false;
    SetBit(BDA_KBD_STATUS3, KBD3_LAST_E0, false);
    bool make = !(byte & SC_BREAK);
    std::uint8_t s = byte & SC_CODE_MASK;
    switch (s) {
    case SC_LSHIFT:
        if (!e0) SetBit(kFlags, kLShift, make);  // E0 2A is the grey keys' fake shift
        return;
    case SC_RSHIFT:
        if (!e0) SetBit(kFlags, kRShift, make);
        return;
    case SC_CTRL: SetBit(kFlags, kCtrl, make); return;
    case SC_ALT: SetBit(kFlags, kAlt, make); return;
    case SC_CAPSLOCK: Lock(kCaps, kCaps, make); return;
    case SC_NUMLOCK:
        if (!e0) Lock(kNum, kNum, make);
        return;
    case SC_SCROLLLOCK:
        if (!e0) Lock(kScroll, kScroll, make);
        return;
    case SC_INS: {  // Ins toggles the insert state, unless the keypad key gives a digit
        std::uint8_t f = Bda()[kFlags];
        if (e0 || bool(f & kNum) == bool(f & (kLShift | kRShift))) Lock(kInsert, kInsert, make);
        break;
    }
    default: break;
    }
    if (!make) return;
    std::uint16_t k = Keystroke(s, e0, Bda()[kFlags]);
    if (k) Push(k);
}

// The BIOS enables interrupts while it looks at its buffer.
void BiosDeliver() {
    bool saved = M.iflag;
    M.iflag = true;
    DeliverInterrupts();
    M.iflag = saved;
}

// The old functions 00h/01h hide the grey keys' E0h marker.
std::uint16_t Compat(std::uint16_t k) {
    if ((k & 0xFF) == SC_PREFIX_E0 && (k >> 8)) return k & 0xFF00;
    return k;
}

inline void SetAX(RealRegs *r, std::uint16_t v) { r->eax = (r->eax & 0xFFFF0000u) | v; }

}  // namespace

void BiosKeyReset() { M.biosE0 = false; }

void BiosInt09() {
    std::uint8_t b = grapher::Plat_In8(PORT_KBD_DATA);
    BiosKey(b);
    grapher::Plat_Out8(PORT_PIC_CMD, PIC_EOI);
}

void KeyboardBios(RealRegs *r) {
    std::uint8_t ah = static_cast<std::uint8_t>(r->eax >> 8);
    std::uint16_t k = 0;
    switch (ah) {
    case KBIOS_READ:
    case KBIOS_READ_EXT:
        // Wait for a keystroke, but only while one can still come: the bytes already queued,
        // or what the front end's hook queues.
        for (;;) {
            BiosDeliver();
            if (Peek(&k)) break;
            // With the program's own handler on IRQ 1 the buffer can never fill again.
            bool biosOwnsKeys = M.vectors[INT_KEYBOARD].fn == BiosInt09;
            if (biosOwnsKeys && *M.keyWaitHook && (*M.keyWaitHook)()) continue;
            k = 0;
            break;
        }
        if (k) Drop();
        SetAX(r, ah == KBIOS_READ ? Compat(k) : k);
        break;
    case KBIOS_PEEK:
    case KBIOS_PEEK_EXT:
        BiosDeliver();
        if (Peek(&k)) {
            r->flags &= static_cast<std::uint16_t>(~grapher::kFlagZero);
            SetAX(r, ah == KBIOS_PEEK ? Compat(k) : k);
        } else {
            r->flags |= grapher::kFlagZero;
            SetAX(r, 0);
        }
        break;
    case KBIOS_SHIFT_FLAGS: r->eax = (r->eax & 0xFFFFFF00u) | Bda()[kFlags]; break;
    case KBIOS_STORE:  // store a keystroke: AL = 0 done, 1 buffer full
        r->eax = (r->eax & 0xFFFFFF00u) | (Push(static_cast<std::uint16_t>(r->ecx)) ? 0 : 1);
        break;
    case KBIOS_SHIFT_FLAGS_EXT:
        SetAX(r, static_cast<std::uint16_t>(Bda()[kFlags2] << 8 | Bda()[kFlags]));
        break;
    default: break;
    }
}

void TimeBios(RealRegs *r) {
    if (((r->eax >> 8) & 0xFF) != TBIOS_READ_TICKS) return;
    TickRead(TickReadOf(0, 0));  // no memory read is of 0 bytes
    std::uint32_t t = TickCount();
    r->ecx = (r->ecx & 0xFFFF0000u) | (t >> 16);
    r->edx = (r->edx & 0xFFFF0000u) | (t & 0xFFFF);
    r->eax = (r->eax & 0xFFFFFF00u) | M.conv[BDA_MIDNIGHT_ADDR];
    M.conv[BDA_MIDNIGHT_ADDR] = 0;
}

}  // namespace vpc
