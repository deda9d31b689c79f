// host_keyqueue_test.cpp -- the front ends' key queue: which bytes each frame hands over, its
// bound, and, through the program's own keyboard handler and a sweep as the console's, that
// quick taps, fast typing and typing on other layouts reach the program whole and in order.

#include "host/keyqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/keytable.h"
#include "pc/machine.h"
#include "ui/key.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

// What the frames hand over until the queue is empty.
Frames Drain() {
    Frames frames;
    while (host::KeyQ_Pending() > 0) {
        Bytes b;
        host::KeyQ_NextFrame(&b);
        if (b.empty()) break;  // a frame that took nothing would never end the queue
        frames.push_back(b);
    }
    return frames;
}

TEST(KeyQueue, EachFrameTakesWhatTheSweepCanSee) {
    struct Case {
        const char *what;
        Bytes pushed;
        Frames frames;
    } cases[] = {
        {"a tap: the release waits a frame", {0x01, 0x81}, {{0x01}, {0x81}}},
        {"rollover b a: one typed key a frame, in typing order", {0x30, 0x1E, 0xB0, 0x9E},
         {{0x30}, {0x1E, 0xB0}, {0x9E}}},
        {"a letter before Enter stays before it", {0x1E, 0x9E, 0x1C, 0x9C}, {{0x1E}, {0x9E, 0x1C}, {0x9C}}},
        {"Shift goes with the key it shifts", {0x2A, 0x1E, 0x9E, 0xAA}, {{0x2A, 0x1E}, {0x9E, 0xAA}}},
        {"a Shift after a key waits: the sweep reads the Shift", {0x1E, 0x2A, 0x10, 0x90, 0xAA, 0x9E},
         {{0x1E}, {0x2A, 0x10}, {0x90, 0xAA, 0x9E}}},
        {"a Shift let go after a key waits too", {0x2A, 0x1E, 0xAA, 0x9E}, {{0x2A, 0x1E}, {0xAA, 0x9E}}},
        {"repeats faster than frames fold into the make that waits", {0x1E, 0x1E, 0x1E, 0x9E}, {{0x1E}, {0x9E}}},
        {"a second press after a release is a press of its own", {0x1E, 0x9E, 0x1E, 0x9E},
         {{0x1E}, {0x9E, 0x1E}, {0x9E}}},
        {"Ctrl and Alt need no frame of their own", {0x1D, 0x38, 0x1E, 0x9E, 0xB8, 0x9D},
         {{0x1D, 0x38, 0x1E}, {0x9E, 0xB8, 0x9D}}},
        {"the grey prefix travels with its byte", {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50},
         {{0xE0, 0x48}, {0xE0, 0xC8, 0xE0, 0x50}}},
        {"a release of a key pressed frames ago goes at once", {0x9E, 0x10}, {{0x9E, 0x10}}},
    };
    for (const Case &c : cases) {
        host::KeyQ_Reset();
        host::KeyQ_Push(c.pushed.data(), static_cast<int>(c.pushed.size()));
        EXPECT_EQ(Drain(), c.frames) << c.what;
    }
    // A prefix may end one push and its byte start the next; a prefix alone waits for it.
    host::KeyQ_Reset();
    const std::uint8_t e0 = 0xE0, up = 0x48;
    host::KeyQ_Push(&e0, 1);
    EXPECT_EQ(host::KeyQ_Pending(), 0u);
    host::KeyQ_Push(&up, 1);
    EXPECT_EQ(Drain(), (Frames{{0xE0, 0x48}}));
    host::KeyQ_Push(nullptr, 3);
    EXPECT_EQ(host::KeyQ_Pending(), 0u);
}

// A held key repeats once a frame while its repeats keep coming, and not after its release.
TEST(KeyQueue, RepeatsComeOnceAFrameAndStopWithTheRelease) {
    host::KeyQ_Reset();
    const std::uint8_t a = 0x1E, aUp = 0x9E;
    Frames frames;
    for (int frame = 0; frame < 5; ++frame) {
        for (int r = 0; r < 4; ++r) host::KeyQ_Push(&a, 1);  // four repeats a frame
        Bytes b;
        host::KeyQ_NextFrame(&b);
        frames.push_back(b);
    }
    host::KeyQ_Push(&a, 1);
    host::KeyQ_Push(&aUp, 1);
    for (const Bytes &b : Drain()) frames.push_back(b);
    EXPECT_EQ(frames, (Frames{{0x1E}, {0x1E}, {0x1E}, {0x1E}, {0x1E}, {0x1E}, {0x9E}}));
    EXPECT_EQ(host::KeyQ_Dropped(), 0u);
}

TEST(KeyQueue, BoundedButHeldKeysAreAlwaysReleased) {
    host::KeyQ_Reset();
    const std::uint8_t aUp = 0x9E, b = 0x30, bUp = 0xB0, up[2] = {0xE0, 0x48};
    // Presses and releases of 2048 keys fill it (the last key's release not yet).
    std::uint8_t a = 0;
    for (std::size_t i = 0; i < host::kKeyQueueBytes / 2; ++i) {
        a = static_cast<std::uint8_t>(0x10 + i % 2);  // q and w by turns: no repeats
        host::KeyQ_Push(&a, 1);
        if (i + 1 < host::kKeyQueueBytes / 2) {
            std::uint8_t brk = static_cast<std::uint8_t>(a | 0x80);
            host::KeyQ_Push(&brk, 1);
        }
    }
    const std::uint8_t last = 0x1E;  // a, held
    host::KeyQ_Push(&last, 1);
    EXPECT_EQ(host::KeyQ_Pending(), host::kKeyQueueBytes);
    EXPECT_EQ(host::KeyQ_Dropped(), 0u);
    host::KeyQ_Push(&b, 1);  // full: the new key is dropped, and counted
    host::KeyQ_Push(up, 2);
    EXPECT_EQ(host::KeyQ_Dropped(), 2u);
    EXPECT_EQ(host::KeyQ_DroppedMessage(),
              "grapher: 2 key presses were lost (the key queue was full)\n");
    host::KeyQ_Push(&bUp, 1);  // its release has nothing to release
    EXPECT_EQ(host::KeyQ_Pending(), host::kKeyQueueBytes);
    host::KeyQ_Push(&aUp, 1);  // the held key's release goes in, full or not
    EXPECT_EQ(host::KeyQ_Pending(), host::kKeyQueueBytes + 1);
    Bytes all;
    EXPECT_EQ(host::KeyQ_TakeAll(&all), static_cast<int>(host::kKeyQueueBytes + 1));
    EXPECT_EQ(all.back(), 0x9E);
    EXPECT_EQ(host::KeyQ_Pending(), 0u);
    host::KeyQ_Push(&b, 1);  // room again
    EXPECT_EQ(host::KeyQ_Pending(), 1u);
    host::KeyQ_Reset();
    EXPECT_EQ(host::KeyQ_Dropped(), 0u);
    EXPECT_EQ(host::KeyQ_DroppedMessage(), "");
}

// The queue is a ring: bursts that together pass far more bytes than it holds, taken in
// frames and all at once, come out whole and in order however its ends wrap.
TEST(KeyQueue, ManyBurstsThroughTheRingKeepEveryByteInOrder) {
    host::KeyQ_Reset();
    Bytes pushed, taken;
    for (int burst = 0; burst < 7; ++burst) {
        Bytes in;
        // Taps of changing keys, some grey (two bytes a unit), sized to end the ring apart.
        for (int i = 0; i < 700 + 97 * burst; ++i) {
            const std::uint8_t code = static_cast<std::uint8_t>(0x10 + (i * 7 + burst) % 12);
            if (i % 5 == 0) in.insert(in.end(), {0xE0, 0x48, 0xE0, 0xC8});
            in.insert(in.end(), {code, static_cast<std::uint8_t>(code | 0x80)});
        }
        ASSERT_LE(in.size(), host::kKeyQueueBytes);
        host::KeyQ_Push(in.data(), static_cast<int>(in.size()));
        pushed.insert(pushed.end(), in.begin(), in.end());
        if (burst % 2) {
            host::KeyQ_TakeAll(&taken);
        } else {
            for (const Bytes &f : Drain()) taken.insert(taken.end(), f.begin(), f.end());
        }
        ASSERT_EQ(host::KeyQ_Pending(), 0u) << "burst " << burst;
    }
    EXPECT_EQ(taken, pushed);
    EXPECT_EQ(host::KeyQ_Dropped(), 0u);
}

// A key-down flagged as a repeat sooner after its key's press than the keyboard's repeat
// delay is a release and a press that SDL merged; later ones are the keyboard's repeats,
// timed from the press, not from the repeat before.
TEST(KeyQueue, ARepeatSoonerThanTheRepeatDelayIsAReleaseAndAPress) {
    using host::KeyDown;
    struct Down {
        int key;
        bool repeat;
        std::uint32_t ms;
        KeyDown want;
    };
    const KeyDown P = KeyDown::Press, R = KeyDown::Repeat, RP = KeyDown::ReleaseAndPress;
    struct Case {
        const char *what;
        unsigned delayMs;
        std::vector<Down> downs;
    } cases[] = {
        {"a tap merged with the next press of its key", 660,
         {{4, false, 1000, P}, {4, true, 1001, RP}}},
        {"three taps of one key in a burst, each a press of its own", 660,
         {{4, false, 0, P}, {4, true, 2, RP}, {4, true, 4, RP}, {4, true, 664, R}}},
        {"a held key: the first repeat after the delay and every later one", 660,
         {{4, false, 1000, P}, {4, true, 1660, R}, {4, true, 1700, R}, {4, true, 1740, R}}},
        {"the default delay, where the keyboard's cannot be read", 0,
         {{4, false, 0, P}, {4, true, 199, RP}, {4, true, 398, RP}, {4, true, 598, R}}},
        {"each key is timed from its own press", 200,
         {{4, false, 0, P}, {5, false, 100, P}, {4, true, 150, RP}, {5, true, 301, R},
          {4, true, 349, RP}}},
        {"a repeat of a key never seen pressed is the keyboard's", 660, {{7, true, 5, R}}},
        {"a new press after a hold starts the timing again", 200,
         {{4, false, 0, P}, {4, true, 500, R}, {4, false, 900, P}, {4, true, 901, RP}}},
        {"across the wrap of the millisecond clock", 200,
         {{4, false, 0xFFFFFFF0u, P}, {4, true, 0x20, RP}, {5, false, 0xFFFFFF00u, P},
          {5, true, 0x10, R}}},
        {"keys outside the table pass as flagged", 200, {{300, true, 1, R}, {-1, false, 2, P}}},
    };
    for (const Case &c : cases) {
        host::KeyQ_Reset();
        host::KeyQ_SetRepeatDelay(c.delayMs);
        for (std::size_t i = 0; i < c.downs.size(); ++i) {
            const Down &d = c.downs[i];
            EXPECT_EQ(host::KeyQ_ClassifyDown(d.key, d.repeat, d.ms), d.want)
                << c.what << ", down " << i;
        }
    }
    // The queue's reset forgets the presses, not the delay.
    host::KeyQ_SetRepeatDelay(660);
    EXPECT_EQ(host::KeyQ_ClassifyDown(4, false, 0), KeyDown::Press);
    host::KeyQ_Reset();
    EXPECT_EQ(host::KeyQ_ClassifyDown(4, true, 1), KeyDown::Repeat);
    EXPECT_EQ(host::KeyQ_ClassifyDown(5, false, 10), KeyDown::Press);
    EXPECT_EQ(host::KeyQ_ClassifyDown(5, true, 600), KeyDown::ReleaseAndPress);
    host::KeyQ_SetRepeatDelay(0);
}

// ---- through the program ------------------------------------------------------------------

// The program's keyboard handler installed on a fresh machine, fed by the host's frames.
class ProgramKeys : public ::testing::Test {
protected:
    void SetUp() override {
        host::KeyQ_Reset();
        host::Key_LayoutReset(host::KeyMap::Host);
        vpc::Reset();
        ASSERT_EQ(grapher::InitKeySys(), 1);
        grapher::Plat_Sti();
    }
    void TearDown() override {
        grapher::CloseKeySys();
        host::Key_LayoutReset(host::KeyMap::Host);
    }
    // A front end's events, all in the time of one frame.
    void Queue(const std::vector<std::uint8_t> &bytes) { host::Host_QueueKeys(bytes); }
    // Frames until the queue is empty, each followed by the console's sweep: the characters
    // it would write, and E for Esc (which empties its line).
    std::string Run() {
        std::string typed;
        for (int frame = 0; frame < 1000; ++frame) {
            host::Host_FrameKeys();
            for (int code = 0; code < grapher::KEY_NCODES; ++code) {
                const int f = grapher::key_keytab[code];
                grapher::key_keytab[code] = 0;
                if (f != 1) continue;
                if (code == 0x01) typed += 'E';
                const int ch = grapher::Key_Key2Char(code);
                if (ch) typed += static_cast<char>(ch);
            }
            if (host::KeyQ_Pending() == 0) break;
        }
        return typed;
    }
};

// A key's press and release through the layout, with the Shift the layout needs.
void Stroke(int usage, bool shift, const char *text, std::vector<std::uint8_t> *out) {
    if (shift) host::Key_LayoutDown(host::kUsageLShift, out);
    host::Key_LayoutDown(usage, out);
    if (text) host::Key_LayoutText(text, out);
    host::Key_LayoutSettle(out);
    host::Key_LayoutUp(usage, out);
    if (shift) host::Key_LayoutUp(host::kUsageLShift, out);
}

TEST_F(ProgramKeys, EveryTapOfAFrameIsSeenInOrder) {
    // xdotool type: each key pressed and released at once, many in one frame.
    host::Key_LayoutReset(host::KeyMap::Us);
    std::vector<std::uint8_t> out;
    for (char c : std::string("exit(12+34+56+78)")) {
        bool shift = false;
        int usage = host::Key_UsageForChar(c, &shift);
        ASSERT_GE(usage, 0) << c;
        Stroke(usage, shift, nullptr, &out);
    }
    Queue(out);
    EXPECT_EQ(Run(), "exit(12+34+56+78)");

    // Rollover: b down, a down, b up, a up typed "ba", not the sweep's "ab"; an Esc tap.
    out.clear();
    host::Key_LayoutDown(0x05, &out);
    host::Key_LayoutDown(0x04, &out);
    host::Key_LayoutUp(0x05, &out);
    host::Key_LayoutUp(0x04, &out);
    Stroke(0x29, false, nullptr, &out);
    Stroke(0x1B, true, nullptr, &out);
    Queue(out);
    EXPECT_EQ(Run(), "baEX");
}

TEST_F(ProgramKeys, GermanAndFrenchTypingReachesTheProgramAsTyped) {
    struct Key {
        int usage;
        bool shift;
        const char *text;
    };
    // German: (x+1)^2*3/4<5>6=7 ; French: the same text.
    const std::vector<Key> german = {
        {0x25, true, "("}, {0x1B, false, "x"}, {0x30, false, "+"}, {0x1E, false, "1"}, {0x26, true, ")"},
        {0x35, true, nullptr}, {0x1F, false, "2"}, {0x30, true, "*"}, {0x20, false, "3"}, {0x24, true, "/"},
        {0x21, false, "4"}, {0x64, false, "<"}, {0x22, false, "5"}, {0x64, true, ">"}, {0x23, false, "6"},
        {0x27, true, "="}, {0x24, false, "7"}, {0x38, false, "-"}, {0x1C, true, "Z"},
    };
    const std::vector<Key> french = {
        {0x22, false, "("}, {0x1B, false, "x"}, {0x2E, true, "+"}, {0x1E, true, "1"}, {0x2D, false, ")"},
        {0x2F, false, nullptr}, {0x2C, false, "^"}, {0x1F, true, "2"}, {0x31, false, "*"}, {0x20, true, "3"},
        {0x37, true, "/"}, {0x21, true, "4"}, {0x64, false, "<"}, {0x22, true, "5"}, {0x64, true, ">"},
        {0x23, true, "6"}, {0x2E, false, "="}, {0x24, true, "7"}, {0x23, false, "-"}, {0x1A, true, "Z"},
    };
    for (const auto &layout : {german, french}) {
        std::vector<std::uint8_t> out;
        for (const Key &k : layout) Stroke(k.usage, k.shift, k.text, &out);
        Queue(out);
        EXPECT_EQ(Run(), "(x+1)^2*3/4<5>6=7-Z");
        EXPECT_EQ(grapher::key_isshiftp, 0) << "no Shift left held";
    }
}

}  // namespace
