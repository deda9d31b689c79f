// host_altenter_test.cpp -- the Alt+Enter filter: what of each key sequence reaches the
// machine, in which order, and when the window switches.

#include "host/altenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::AltEnterKey;
using host::AltEnterState;
using host::AltEnterStep;

// USB HID keyboard usage codes. All are below 256, so a usage can index the down table in the
// random test directly.
constexpr int kLAlt = 0xE2, kRAlt = 0xE6, kEnter = 0x28, kPadEnter = 0x58, kA = 0x04,
              kTab = 0x2B, kF4 = 0x3D;

// One scripted event. For 'f' the usage is ignored, so the cases pass 0 there.
struct Ev {
    int usage;
    char what;  // 'd' press, 'r' typematic repeat, 'u' release, 'f' focus lost
};

// Each key used here gets its own word, so the two Alts and the two Enters stay distinguishable in
// the expected strings.
std::string Name(int usage) {
    switch (usage) {
    case kLAlt: return "alt";
    case kRAlt: return "ralt";
    case kEnter: return "enter";
    case kPadEnter: return "kpenter";
    case kA: return "a";
    case kTab: return "tab";
    case kF4: return "f4";
    }
    return "?";
}

// Runs the events through one filter the way the window does (it keeps the Alt press it is
// told to hold and replays it when told) and writes what the machine gets, '+' for a make
// and '-' for a break, with "FS" where the window switches.
std::string Feed(const std::vector<Ev> &evs) {
    // A new filter for each call, so no case inherits a held Alt or a swallowed Enter from the one
    // before.
    AltEnterState s;
    std::string out;
    // 0 means that no Alt has been held yet; it is none of the usages above, so the check at the
    // replay can tell.
    int kept = 0;
    // Puts a space between words but none in front of the first, since the result is compared
    // whole.
    auto put = [&](const std::string &t) { out += (out.empty() ? "" : " ") + t; };
    for (const Ev &e : evs) {
        // Losing focus only resets the filter. Nothing is written for it, so a make that was still
        // held back never shows up in the output.
        if (e.what == 'f') {
            host::AltEnter_Reset(&s);
            continue;
        }
        AltEnterKey k;
        k.usage = e.usage;
        // A typematic repeat counts as down too; only the repeat flag tells it from a first press.
        k.down = e.what != 'u';
        k.repeat = e.what == 'r';
        AltEnterStep st = host::AltEnter_Feed(&s, k);
        if (st.hold) {
            EXPECT_FALSE(st.pass) << "a held Alt must not also pass";
            kept = e.usage;
        }
        // The replay has to be written before the current key, as the order is what is being
        // tested: Alt down then A down must read "alt+ a+". For a lone tap the release brings
        // both, giving "alt+ alt-".
        if (st.sendHeldAlt) {
            EXPECT_NE(kept, 0) << "told to replay an Alt that was never held";
            put(Name(kept) + "+");
        }
        // A passed repeat is written as another '+', which is why the case with Enter held before
        // the Alt expects "enter+" twice.
        if (st.pass) put(Name(e.usage) + (k.down ? "+" : "-"));
        if (st.toggle) put("FS");
    }
    return out;
}

// Each expected string lists only what comes out, so an event that is swallowed or held back shows
// as a gap. With Alt down, Enter down, repeat, up, down and up, only the two first presses of
// Enter produce a word, hence "FS FS".
TEST(AltEnter, SequencesReachTheMachineInOrderAndOnlyTheSwitchIsTaken) {
    struct Case {
        const char *what;
        std::vector<Ev> evs;
        const char *want;
    } cases[] = {
        {"Alt+Enter switches; nothing of it reaches the machine",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kEnter, 'u'}, {kLAlt, 'u'}}, "FS"},
        {"releases in the other order are swallowed as well",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kLAlt, 'u'}, {kEnter, 'u'}}, "FS"},
        {"the right Alt and the keypad's Enter switch too",
         {{kRAlt, 'd'}, {kPadEnter, 'd'}, {kPadEnter, 'u'}, {kRAlt, 'u'}}, "FS"},
        {"a lone Alt tap is sent whole at its release",
         {{kLAlt, 'd'}, {kLAlt, 'u'}}, "alt+ alt-"},
        {"a held Alt's repeats give one make, at the release",
         {{kLAlt, 'd'}, {kLAlt, 'r'}, {kLAlt, 'r'}, {kLAlt, 'u'}}, "alt+ alt-"},
        {"Alt with another key: the Alt's make goes first",
         {{kLAlt, 'd'}, {kA, 'd'}, {kA, 'u'}, {kLAlt, 'u'}}, "alt+ a+ a- alt-"},
        {"Alt+F4 is the program's",
         {{kLAlt, 'd'}, {kF4, 'd'}, {kF4, 'u'}, {kLAlt, 'u'}}, "alt+ f4+ f4- alt-"},
        {"the release of a key held before the Alt also lets the Alt go first",
         {{kA, 'd'}, {kLAlt, 'd'}, {kA, 'u'}, {kLAlt, 'u'}}, "a+ alt+ a- alt-"},
        {"Enter held from before the Alt is not the switch",
         {{kEnter, 'd'}, {kLAlt, 'd'}, {kEnter, 'r'}, {kEnter, 'u'}, {kLAlt, 'u'}},
         "enter+ alt+ enter+ enter- alt-"},
        {"Enter without Alt is the program's",
         {{kEnter, 'd'}, {kEnter, 'u'}}, "enter+ enter-"},
        {"Enter after Alt+other is the program's: only the next event counts",
         {{kLAlt, 'd'}, {kA, 'd'}, {kA, 'u'}, {kEnter, 'd'}, {kEnter, 'u'}, {kLAlt, 'u'}},
         "alt+ a+ a- enter+ enter- alt-"},
        {"Enter again with the Alt still held switches back; its repeats do nothing",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kEnter, 'r'}, {kEnter, 'u'}, {kEnter, 'd'},
          {kEnter, 'u'}, {kLAlt, 'u'}},
         "FS FS"},
        {"a key pressed with the Alt still held after the switch gets the Alt first",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kEnter, 'u'}, {kA, 'd'}, {kA, 'u'}, {kLAlt, 'u'}},
         "FS alt+ a+ a- alt-"},
        {"a release while the swallowed Alt is held needs no Alt",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kEnter, 'u'}, {kLAlt, 'u'}, {kA, 'd'}, {kA, 'u'}},
         "FS a+ a-"},
        {"the other Alt while one is held back is an ordinary key",
         {{kLAlt, 'd'}, {kRAlt, 'd'}, {kRAlt, 'u'}, {kLAlt, 'u'}}, "alt+ ralt+ ralt- alt-"},
        {"Alt+Tab to another window: the held Alt never reaches the program",
         {{kLAlt, 'd'}, {0, 'f'}, {kLAlt, 'u'}}, "alt-"},
        {"after a focus loss the filter starts afresh",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {0, 'f'}, {kEnter, 'u'}, {kLAlt, 'd'}, {kLAlt, 'u'}},
         "FS enter- alt+ alt-"},
        {"the switch's Enter still repeating under a new Alt stays the window's",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kLAlt, 'u'}, {kRAlt, 'd'}, {kEnter, 'r'},
          {kEnter, 'u'}, {kRAlt, 'u'}},
         "FS ralt+ ralt-"},
        {"two switches in a row",
         {{kLAlt, 'd'}, {kEnter, 'd'}, {kEnter, 'u'}, {kLAlt, 'u'}, {kLAlt, 'd'},
          {kEnter, 'd'}, {kEnter, 'u'}, {kLAlt, 'u'}, {kA, 'd'}, {kA, 'u'}},
         "FS FS a+ a-"},
    };
    // The whole string is compared, so an extra, lost or misplaced event fails the case, and the
    // message names it.
    for (const Case &c : cases) EXPECT_EQ(Feed(c.evs), c.want) << c.what;
}

// Whatever comes, every make the machine is handed is matched by its break once all keys
// are up: the filter never leaves a key stuck down in the program.
TEST(AltEnter, NoKeyIsLeftDownInTheMachine) {
    // physical[] below runs parallel to this list, and the random pick is taken modulo 5, so a key
    // added here needs both changed.
    const int keys[] = {kLAlt, kRAlt, kEnter, kPadEnter, kA};
    // A fixed seed gives the same events on every run, so a failing round can be repeated. It
    // carries on from round to round, which makes the rounds differ.
    unsigned seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        AltEnterState s;
        // physical is what the fingers hold; down is what the machine has been told. The two may
        // differ during a round, for instance while an Alt is held back.
        bool physical[5] = {};
        int down[256] = {};
        int kept = 0;
        // Stores a state, not a count: repeated makes need just one break to clear them.
        auto apply = [&](int usage, bool isDown) {
            if (isDown) down[usage] = 1;
            else down[usage] = 0;
        };
        for (int step = 0; step < 12; ++step) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
            // key comes from the upper bits because the lowest bits of such a generator repeat
            // after very few steps.
            seed = seed * 1103515245u + 12345u;
            int i = static_cast<int>((seed >> 16) % 5);
            AltEnterKey k;
            k.usage = keys[i];
            // A key that is up can only be pressed. For one already down, bit 8 of the seed
            // chooses: 1 gives a repeat, 0 a release.
            k.down = !physical[i] || ((seed >> 8) & 1);
            // Needs the key's state from before this event, so it must come ahead of the update on
            // the next line.
            k.repeat = k.down && physical[i];
            physical[i] = k.down;
            AltEnterStep st = host::AltEnter_Feed(&s, k);
            if (st.hold) kept = k.usage;
            // Same order as in Feed: the held Alt's make goes in before the current key is
            // applied.
            if (st.sendHeldAlt) apply(kept, true);
            if (st.pass) apply(k.usage, k.down);
        }
        // Lets go of whatever is still pressed after the random steps, since the check below only
        // holds with all keys up.
        for (int i = 0; i < 5; ++i) {
            if (!physical[i]) continue;
            AltEnterKey k;
            k.usage = keys[i];
            AltEnterStep st = host::AltEnter_Feed(&s, k);
            // An Alt pressed last may still be held back here. Its make is then applied first and
            // its break after it, which leaves the entry at 0.
            if (st.sendHeldAlt) apply(kept, true);
            if (st.pass) apply(k.usage, false);
        }
        for (int u = 0; u < 256; ++u) EXPECT_EQ(down[u], 0) << "round " << round << " usage " << u;
        // Stops after the first bad round, so one fault does not fill the log with up to 2000
        // rounds of failures.
        if (HasFailure()) return;
    }
}

}  // namespace
