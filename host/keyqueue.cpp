// keyqueue.cpp -- set-1 bytes held back until the frame in which the program can see them.

#include "host/keyqueue.h"

#include "sys/pcfacts.h"

namespace host {

namespace {

using namespace grapher::pcfacts;

// One key's byte with its grey-key prefix: (prefix ? 0x100 : 0) | byte.
using Unit = std::uint16_t;

// Keys the queue tells apart: prefix * 128 + code.
constexpr std::size_t kKeys = 256;
// Units the ring holds: one per byte of kKeyQueueBytes at most, plus the one break per held
// key that goes in when the queue is full.
constexpr std::size_t kUnits = kKeyQueueBytes + kKeys;

// Plain arrays only: the queue is a global, built before main, where nothing may allocate.
struct KeyQueue {
    Unit units[kUnits] = {};
    std::size_t head = 0;      // the oldest unit
    std::size_t count = 0;     // units queued
    std::size_t bytes = 0;     // bytes the units stand for
    bool prefix = false;       // a 0xE0 came; its byte has not
    bool held[kKeys] = {};     // per key: its make was taken
    bool waiting[kKeys] = {};  // per key: a make of it waits in the queue, no break after it
    std::uint64_t dropped = 0;
};

KeyQueue g_q;

// The repeat rule's memory: when each key was last pressed, by the front end's clock.
struct PressTimes {
    std::uint32_t at[kKeys] = {};
    bool known[kKeys] = {};
};

PressTimes g_press;
unsigned g_repeatDelayMs = kDefaultRepeatDelayMs;

inline int KeyOf(Unit u) { return ((u >> 8) ? 128 : 0) + (u & SC_CODE_MASK); }
inline int LengthOf(Unit u) { return (u >> 8) ? 2 : 1; }

// Keys the consumers never act on: pressing them between two typed keys cannot reorder
// anything, so they need no frame of their own.  The left Shift (2Ah) is ruled on apart.
bool IsModifier(Unit u) {
    const int code = u & SC_CODE_MASK;
    if (u >> 8)
        return code == SC_CTRL || code == SC_ALT || code == SC_LWIN || code == SC_RWIN ||
               code == SC_LSHIFT || code == SC_RSHIFT;
    return code == SC_LSHIFT || code == SC_RSHIFT || code == SC_CTRL || code == SC_ALT ||
           code == SC_CAPSLOCK || code == SC_NUMLOCK || code == SC_SCROLLLOCK;
}

void Emit(Unit u, std::vector<std::uint8_t> *out) {
    if (u >> 8) out->push_back(SC_PREFIX_E0);
    out->push_back(static_cast<std::uint8_t>(u & 0xFF));
}

void Add(Unit u) {
    const int key = KeyOf(u);
    const bool brk = (u & SC_BREAK) != 0;
    const bool room = g_q.bytes + LengthOf(u) <= kKeyQueueBytes;
    if (brk) {
        // A held key's release always goes in, full or not: at most one per held key, so the
        // queue can outgrow its size only by that much.
        if (!g_q.held[key] && !room) return;
        g_q.held[key] = false;
        g_q.waiting[key] = false;
    } else {
        // A typematic repeat behind a make of its key that has not gone yet adds nothing but
        // lag: repeats coming faster than frames would pile up and run on after the release.
        if (g_q.waiting[key]) return;
        if (!room) {
            ++g_q.dropped;
            return;
        }
        g_q.held[key] = true;
        g_q.waiting[key] = true;
    }
    if (g_q.count == kUnits) return;  // cannot happen by the rules above; never past the ring
    g_q.units[(g_q.head + g_q.count) % kUnits] = u;
    ++g_q.count;
    g_q.bytes += LengthOf(u);
}

Unit Front() { return g_q.units[g_q.head]; }

void PopFront() {
    g_q.bytes -= LengthOf(Front());
    g_q.head = (g_q.head + 1) % kUnits;
    --g_q.count;
}

}  // namespace

void KeyQ_Reset() {
    g_q = KeyQueue();
    g_press = PressTimes();
}

void KeyQ_Push(const std::uint8_t *bytes, int n) {
    if (!bytes) return;
    for (int i = 0; i < n; ++i) {
        if (bytes[i] == SC_PREFIX_E0) {
            g_q.prefix = true;
            continue;
        }
        Add(static_cast<Unit>((g_q.prefix ? 0x100 : 0) | bytes[i]));
        g_q.prefix = false;
    }
}

int KeyQ_NextFrame(std::vector<std::uint8_t> *out) {
    if (!out) return 0;
    const std::size_t before = out->size();
    bool madeHere[256] = {};
    bool actedOn = false;  // a make of a key the program acts on went in this frame
    while (g_q.count > 0) {
        const Unit u = Front();
        const int key = KeyOf(u);
        if ((u & SC_CODE_MASK) == SC_LSHIFT && actedOn) break;
        if (u & SC_BREAK) {
            if (madeHere[key]) break;
        } else {
            if (!IsModifier(u)) {
                if (actedOn) break;
                actedOn = true;
            }
            madeHere[key] = true;
        }
        Emit(u, out);
        if (!(u & SC_BREAK)) g_q.waiting[key] = false;
        PopFront();
    }
    return static_cast<int>(out->size() - before);
}

int KeyQ_TakeAll(std::vector<std::uint8_t> *out) {
    if (!out) return 0;
    const std::size_t before = out->size();
    while (g_q.count > 0) {
        Emit(Front(), out);
        PopFront();
    }
    for (bool &w : g_q.waiting) w = false;
    return static_cast<int>(out->size() - before);
}

std::size_t KeyQ_Pending() { return g_q.bytes; }

std::uint64_t KeyQ_Dropped() { return g_q.dropped; }

std::string KeyQ_DroppedMessage() {
    if (g_q.dropped == 0) return std::string();
    return "grapher: " + std::to_string(g_q.dropped) +
           " key presses were lost (the key queue was full)\n";
}

void KeyQ_SetRepeatDelay(unsigned ms) { g_repeatDelayMs = ms ? ms : kDefaultRepeatDelayMs; }

KeyDown KeyQ_ClassifyDown(int key, bool repeat, std::uint32_t ms) {
    if (key < 0 || key >= static_cast<int>(kKeys)) return repeat ? KeyDown::Repeat : KeyDown::Press;
    if (repeat) {
        // Unsigned difference: right across the clock's wrap.
        if (!g_press.known[key] || ms - g_press.at[key] >= g_repeatDelayMs) return KeyDown::Repeat;
    }
    g_press.at[key] = ms;
    g_press.known[key] = true;
    return repeat ? KeyDown::ReleaseAndPress : KeyDown::Press;
}

}  // namespace host
