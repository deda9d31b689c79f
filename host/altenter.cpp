// altenter.cpp -- the Alt+Enter filter: which key events reach the machine, and when the
// window switches to or from full screen.

#include "host/altenter.h"

namespace host {

namespace {

constexpr int kLeftAlt = 0xE2, kRightAlt = 0xE6;
constexpr int kEnter = 0x28, kKeypadEnter = 0x58;

bool IsAlt(int usage) { return usage == kLeftAlt || usage == kRightAlt; }
// The slot of an Enter key in enterSwallowed, -1 for other keys.
int EnterSlot(int usage) { return usage == kEnter ? 0 : usage == kKeypadEnter ? 1 : -1; }

}  // namespace

AltEnterStep AltEnter_Feed(AltEnterState *s, const AltEnterKey &key) {
    AltEnterStep step;
    const int enter = EnterSlot(key.usage);

    if (IsAlt(key.usage)) {
        if (key.down && (key.usage == s->heldAlt || key.usage == s->swallowedAlt)) {
            step.pass = false;  // the held Alt's repeats: one make is sent for it, later
            return step;
        }
        if (key.down && !key.repeat && s->heldAlt == 0 && s->swallowedAlt == 0) {
            s->heldAlt = key.usage;
            step.pass = false;
            step.hold = true;
            return step;
        }
        if (!key.down && key.usage == s->heldAlt) {  // a lone tap: all of it, now
            s->heldAlt = 0;
            step.sendHeldAlt = true;
            return step;
        }
        if (!key.down && key.usage == s->swallowedAlt) {  // its make never went
            s->swallowedAlt = 0;
            step.pass = false;
            return step;
        }
    }

    if (enter >= 0) {
        if (s->enterSwallowed[enter]) {
            // An Enter that went as the switch: its repeats and its release are the
            // window's too, whatever the Alt keys do meanwhile.
            if (!key.down) s->enterSwallowed[enter] = false;
            step.pass = false;
            return step;
        }
        if (key.down && !key.repeat && (s->heldAlt != 0 || s->swallowedAlt != 0)) {
            // Alt+Enter; Enter again with that Alt still held switches back.
            if (s->heldAlt != 0) s->swallowedAlt = s->heldAlt;
            s->heldAlt = 0;
            s->enterSwallowed[enter] = true;
            step.pass = false;
            step.toggle = true;
            return step;
        }
    }

    // Any other event: the program gets the Alt it was not shown yet, then the event.  An
    // Alt still down after a switch has not been seen going down either, and a key pressed
    // with it must come after it (a release needs no Alt, so it passes alone).
    if (s->heldAlt != 0 || (s->swallowedAlt != 0 && key.down)) {
        s->heldAlt = 0;
        s->swallowedAlt = 0;
        step.sendHeldAlt = true;
    }
    return step;
}

void AltEnter_Reset(AltEnterState *s) { *s = AltEnterState(); }

}  // namespace host
