// keybios.cpp -- the virtual PC's keyboard BIOS: the INT 09h handler that turns set-1 make
// codes into keystrokes in the BIOS buffer, INT 16h that reads them, and INT 1Ah's tick read.
#include <cstring>

#include "pc/state.h"

namespace vpc {

namespace {

using grapher::RealRegs;

// The BIOS data area's keyboard fields (offsets from 0x400).
constexpr std::uint32_t kFlags = 0x17, kFlags2 = 0x18, kHead = 0x1A, kTail = 0x1C;
constexpr std::uint16_t kBufStart = 0x1E, kBufEnd = 0x3E;
constexpr std::uint8_t kRShift = 0x01, kLShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                       kScroll = 0x10, kNum = 0x20, kCaps = 0x40, kInsert = 0x80;

// US layout, scan codes 00h-39h, without and with Shift.
const char kPlain[] = "\0\x1b" "1234567890-=" "\b\t" "qwertyuiop[]" "\r\0" "asdfghjkl;'`" "\0\\"
                      "zxcvbnm,./" "\0*\0 ";
const char kShifted[] = "\0\x1b" "!@#$%^&*()_+" "\b\0" "QWERTYUIOP{}" "\r\0" "ASDFGHJKL:\"~" "\0|"
                        "ZXCVBNM<>?" "\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1, "one entry per scan code");

std::uint8_t *Bda() { return M.conv + 0x400; }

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

std::uint16_t Next(std::uint16_t p) { return p + 2 >= kBufEnd ? kBufStart : static_cast<std::uint16_t>(p + 2); }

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
    auto key = [](unsigned scan, unsigned ch) { return static_cast<std::uint16_t>(scan << 8 | ch); };
    if (e0) {  // the grey keys: E0h in the character byte tells them from their twins
        if (s == 0x1C) return key(0xE0, ctrl ? 0x0A : 0x0D);
        if (s == 0x35) return key(0xE0, '/');
        if (s >= 0x47 && s <= 0x53 && s != 0x4A && s != 0x4C && s != 0x4E) return key(s, 0xE0);
        return 0;
    }
    if (s >= 0x3B && s <= 0x44) return key(alt ? s + 0x2D : ctrl ? s + 0x23 : shift ? s + 0x19 : s, 0);
    if (s == 0x57 || s == 0x58) {
        unsigned n = s == 0x57 ? 0x85 : 0x86;
        return key(alt ? n + 6 : ctrl ? n + 4 : shift ? n + 2 : n, 0);
    }
    if (s == 0x4A) return key(s, '-');
    if (s == 0x4E) return key(s, '+');
    if (s >= 0x47 && s <= 0x53) {  // the keypad: digits while Num Lock and Shift differ
        if (alt) return 0;
        if (bool(f & kNum) != shift) return key(s, "789-456+1230."[s - 0x47]);
        return key(s, 0);
    }
    if (s >= 0x3A) return 0;
    char plain = kPlain[s];
    bool letter = plain >= 'a' && plain <= 'z';
    if (alt) {
        if (letter) return key(s, 0);
        if (s >= 0x02 && s <= 0x0D) return key(s + 0x76, 0);
        return 0;
    }
    if (ctrl) {
        if (letter) return key(s, plain - 'a' + 1);
        switch (s) {
        case 0x01: return key(s, 0x1B);
        case 0x03: return key(s, 0x00);
        case 0x07: return key(s, 0x1E);
        case 0x0C: return key(s, 0x1F);
        case 0x0E: return key(s, 0x7F);
        case 0x1A: return key(s, 0x1B);
        case 0x1B: return key(s, 0x1D);
        case 0x1C: return key(s, 0x0A);
        case 0x2B: return key(s, 0x1C);
        case 0x39: return key(s, ' ');
        default: return 0;
        }
    }
    if (shift && s == 0x0F) return key(s, 0);  // Shift-Tab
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
    if (byte == 0xE0 || byte == 0xE1) {
        M.biosE0 = true;
        SetBit(0x96, 0x02, true);
        return;
    }
    bool e0 = M.biosE0;
    M.biosE0 = false;
    SetBit(0x96, 0x02, false);
    bool make = !(byte & 0x80);
    std::uint8_t s = byte & 0x7F;
    switch (s) {
    case 0x2A:
        if (!e0) SetBit(kFlags, kLShift, make);  // E0 2A is the grey keys' fake shift
        return;
    case 0x36:
        if (!e0) SetBit(kFlags, kRShift, make);
        return;
    case 0x1D: SetBit(kFlags, kCtrl, make); return;
    case 0x38: SetBit(kFlags, kAlt, make); return;
    case 0x3A: Lock(kCaps, 0x40, make); return;
    case 0x45:
        if (!e0) Lock(kNum, 0x20, make);
        return;
    case 0x46:
        if (!e0) Lock(kScroll, 0x10, make);
        return;
    case 0x52: {  // Ins toggles the insert state, unless the keypad key gives a digit
        std::uint8_t f = Bda()[kFlags];
        if (e0 || bool(f & kNum) == bool(f & (kLShift | kRShift))) Lock(kInsert, 0x80, make);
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
    if ((k & 0xFF) == 0xE0 && (k >> 8)) return k & 0xFF00;
    return k;
}

inline void SetAX(RealRegs *r, std::uint16_t v) { r->eax = (r->eax & 0xFFFF0000u) | v; }

}  // namespace

void BiosKeyReset() { M.biosE0 = false; }

void BiosInt09() {
    std::uint8_t b = grapher::Plat_In8(0x60);
    BiosKey(b);
    grapher::Plat_Out8(0x20, 0x20);
}

void KeyboardBios(RealRegs *r) {
    std::uint8_t ah = static_cast<std::uint8_t>(r->eax >> 8);
    std::uint16_t k = 0;
    switch (ah) {
    case 0x00:
    case 0x10:
        // Wait for a keystroke, but only while one can still come: the bytes already queued,
        // or what the front end's hook queues.
        for (;;) {
            BiosDeliver();
            if (Peek(&k)) break;
            // With the program's own handler on IRQ 1 the buffer can never fill again.
            bool biosOwnsKeys = M.vectors[9].fn == BiosInt09;
            if (biosOwnsKeys && *M.keyWaitHook && (*M.keyWaitHook)()) continue;
            k = 0;
            break;
        }
        if (k) Drop();
        SetAX(r, ah == 0x00 ? Compat(k) : k);
        break;
    case 0x01:
    case 0x11:
        BiosDeliver();
        if (Peek(&k)) {
            r->flags &= static_cast<std::uint16_t>(~grapher::kFlagZero);
            SetAX(r, ah == 0x01 ? Compat(k) : k);
        } else {
            r->flags |= grapher::kFlagZero;
            SetAX(r, 0);
        }
        break;
    case 0x02: r->eax = (r->eax & 0xFFFFFF00u) | Bda()[kFlags]; break;
    case 0x05:  // store a keystroke: AL = 0 done, 1 buffer full
        r->eax = (r->eax & 0xFFFFFF00u) | (Push(static_cast<std::uint16_t>(r->ecx)) ? 0 : 1);
        break;
    case 0x12: SetAX(r, static_cast<std::uint16_t>(Bda()[kFlags2] << 8 | Bda()[kFlags])); break;
    default: break;
    }
}

void TimeBios(RealRegs *r) {
    if (((r->eax >> 8) & 0xFF) != 0x00) return;
    TickRefresh(true);
    std::uint32_t t = TickCount();
    r->ecx = (r->ecx & 0xFFFF0000u) | (t >> 16);
    r->edx = (r->edx & 0xFFFF0000u) | (t & 0xFFFF);
    r->eax = (r->eax & 0xFFFFFF00u) | M.conv[0x470];
    M.conv[0x470] = 0;
}

}  // namespace vpc
