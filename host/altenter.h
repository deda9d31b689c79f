// altenter.h -- Alt+Enter, the window's switch between window and full screen, taken out of the
// key stream before the keys reach the machine: a small state machine over host key events.
//
// An Alt press is held back until the next key event.  If that is an Enter press, the Alt and
// the Enter are both swallowed, their releases too, and the window switches; any other event
// lets the Alt's make go first and then itself; an Alt released with nothing in between is
// sent as a whole tap at its release.  So the program sees Alt and every Alt combination
// exactly as typed, only later, and never the switch.
#pragma once

namespace host {

// One key event as the front end has it: a HID usage, press or release, and whether a press
// is a typematic repeat of a held key.
struct AltEnterKey {
    int usage = 0;
    bool down = false;
    bool repeat = false;
};

// What to do with one event, in this order: first send the make of the Alt held back (the
// front end replays the event it kept), then send the event itself when pass, and switch
// between window and full screen when toggle.  hold: the event is the Alt press being held
// back, which the front end keeps to replay later.
struct AltEnterStep {
    bool sendHeldAlt = false;
    bool pass = true;
    bool hold = false;
    bool toggle = false;
};

struct AltEnterState {
    int heldAlt = 0;       // an Alt pressed whose make has not been sent (0: none)
    int swallowedAlt = 0;  // an Alt still down whose make went with an Alt+Enter
    bool enterSwallowed[2] = {false, false};  // main and keypad Enter pressed as the switch
};

AltEnterStep AltEnter_Feed(AltEnterState *s, const AltEnterKey &key);
// Forgets everything, sending nothing: for when the window loses the focus (Alt+Tab), so a
// held-back Alt never reaches the program and the releases that come back later are only
// those of keys the program never saw.
void AltEnter_Reset(AltEnterState *s);

}  // namespace host
