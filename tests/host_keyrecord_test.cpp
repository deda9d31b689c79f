// host_keyrecord_test.cpp -- the key recording: what the program received, written as a key
// script that the script reader turns back into the same bytes at the same frames, within
// the size a key script may have, written whole or not at all.

#include "host/keyrecord.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/keyscript.h"
#include "host/keytable.h"

namespace {

// One scan byte and the frame the program received it on. The value is an int, so a failed
// comparison prints it as a number rather than as a character.
struct Byte {
    std::uint64_t frame;
    int value;
    bool operator==(const Byte &o) const { return frame == o.frame && value == o.value; }
};

// gtest finds this overload through the type's namespace and uses it for each element when two
// byte vectors differ. It puts the stream back to decimal, or the next frame number would come out
// in hex.
std::ostream &operator<<(std::ostream &os, const Byte &b) {
    return os << b.frame << ":" << std::hex << b.value << std::dec;
}

// The bytes a script hands the controller, by the frame of each event.
std::vector<Byte> BytesOf(const host::KeyScript &s) {
    std::vector<Byte> out;
    for (const host::KeyEvent &e : s.events) {
        // Two bytes are enough for a key: a grey key is 0xE0 and its code, such as E0 48 for Up.
        std::uint8_t b[2];
        const int n = e.down ? host::Key_MakeBytes(e.usage, b) : host::Key_BreakBytes(e.usage, b);
        for (int i = 0; i < n; ++i) out.push_back(Byte{e.frame, b[i]});
    }
    return out;
}

// Parses recorded text back into a script. A parse failure is reported with the text but does not
// end the test, so the caller's later comparisons still run.
host::KeyScript Replayed(const std::string &text) {
    host::KeyScript s;
    std::string err;
    EXPECT_EQ(host::Script_Parse(text, &s, &err), 1) << err << "\n" << text;
    return s;
}

// Starting a recording drops the one before, so cases do not mix. Recording is still on at return;
// the tests end with KeyRec_ResetState to turn it off.
void Record(const std::vector<Byte> &bytes) {
    host::KeyRec_Start(nullptr);
    for (const Byte &b : bytes) host::KeyRec_Byte(b.frame, static_cast<std::uint8_t>(b.value));
}

// The process id keeps test processes running at the same time from sharing a file.
std::string TempPath(const std::string &name) {
    return testing::TempDir() + "host_keyrecord_" + std::to_string(getpid()) + "_" + name;
}

// Each down or up step uses up one frame, and "and" puts its step on the frame of the step before.
// So a tap on frames 5 and 6 is "wait 4", which leaves frame 5 next, then down and up. A wait at
// the end covers quiet frames: with the last byte on frame 5 and the session ending at 9, it is
// "wait 3".
TEST(KeyRecord, SessionsReplayAsTheSameBytesOnTheSameFrames) {
    struct Case {
        const char *what;
        std::vector<Byte> bytes;
        std::uint64_t lastFrame;
        const char *steps;  // the script after its comment line
    } cases[] = {
        {"nothing", {}, 1, ""},
        {"nothing, ten frames", {}, 10, "wait 9\n"},
        {"a tap", {{5, 0x1E}, {6, 0x9E}}, 6, "wait 4\ndown a\nup a\n"},
        {"Shift and 9 in one frame, released with the next key's press",
         {{3, 0x2A}, {3, 0x0A}, {4, 0x8A}, {4, 0xAA}, {4, 0x2D}, {5, 0xAD}},
         9,
         "wait 2\ndown lshift\nand down 9\nup 9\nand up lshift\nand down x\nup x\nwait 3\n"},
        {"the grey Up and the keypad's 8 it shares a code with",
         {{2, 0xE0}, {2, 0x48}, {3, 0xE0}, {3, 0xC8}, {3, 0x48}, {4, 0xC8}},
         4,
         "wait 1\ndown up\nup up\nand down kp8\nup kp8\n"},
        {"the console key, F12, the right Ctrl and Alt",
         {{1, 0x29}, {2, 0xA9}, {2, 0x58}, {3, 0xD8}, {3, 0xE0}, {3, 0x1D}, {3, 0xE0}, {3, 0x38}},
         3,
         "down ~\nup ~\nand down f12\nup f12\nand down rctrl\nand down ralt\n"},
        {"a key received between frames, recorded with the next",
         {{7, 0x10}, {7, 0x90}},
         7,
         "wait 6\ndown q\nand up q\n"},
        {"a gap longer than one wait may be",
         {{1, 0x01}, {2500000002ull, 0x81}},
         2500000002ull,
         "down esc\nwait 1000000000\nwait 1000000000\nwait 500000000\nup esc\n"},
    };
    for (const Case &c : cases) {
        Record(c.bytes);
        const std::string text = host::KeyRec_Script(c.lastFrame);
        // Without a newline, npos + 1 wraps to 0 and the header is empty, so the check below fails
        // instead of throwing.
        const std::string header = text.substr(0, text.find('\n') + 1);
        EXPECT_EQ(header.compare(0, 2, "# "), 0) << c.what;
        EXPECT_EQ(text.substr(header.size()), c.steps) << c.what;
        const host::KeyScript s = Replayed(text);
        EXPECT_EQ(BytesOf(s), c.bytes) << c.what;
        EXPECT_GE(host::Script_SettledFrame(s), c.lastFrame) << c.what;
        // A step on the last frame uses that frame up, so the script ends one later: the tap
        // ending on frame 6 gives 7. With quiet frames after the last byte, it ends on lastFrame
        // itself.
        EXPECT_EQ(s.endFrame, c.bytes.empty() || c.lastFrame > c.bytes.back().frame
                                  ? c.lastFrame
                                  : c.bytes.back().frame + 1)
            << c.what;
    }
    host::KeyRec_ResetState();
}

// Every key of the table, pressed and released in random order on random frames, several in
// a frame: the replay hands over exactly what came.
TEST(KeyRecord, EveryKeyOfTheTableComesBackInOrder) {
    std::vector<int> usages;
    // A make code of 0 marks a usage with no key in the table, which has no bytes to record.
    for (int u = 0; u < host::kUsageCount; ++u)
        if (host::Key_ScanForUsage(u).make != 0) usages.push_back(u);
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(2718);
    std::vector<Byte> bytes;
    std::uint64_t frame = 1;
    for (int i = 0; i < 3000; ++i) {
        const int gap = static_cast<int>(rng() % 4);  // 0: the same frame
        // Gaps of 0 to 2 are used as drawn; a 3 becomes a jump of 1 to 500 frames, so longer waits
        // are covered too.
        frame += gap == 3 ? 1 + rng() % 500 : static_cast<std::uint64_t>(gap);
        const int u = usages[rng() % usages.size()];
        std::uint8_t b[2];
        // Press or release is drawn without regard to the key's state, so releases without a press
        // and repeated presses must survive the replay as well.
        const int n = (rng() & 1) ? host::Key_MakeBytes(u, b) : host::Key_BreakBytes(u, b);
        for (int k = 0; k < n; ++k) bytes.push_back(Byte{frame, b[k]});
    }
    Record(bytes);
    // Events count keys, not bytes: a grey key's prefix and code are one event.
    EXPECT_EQ(host::KeyRec_Events(), 3000u);
    const host::KeyScript s = Replayed(host::KeyRec_Script(frame + 10));
    EXPECT_EQ(BytesOf(s), bytes);
    EXPECT_EQ(s.endFrame, frame + 10);
    host::KeyRec_ResetState();
}

TEST(KeyRecord, NothingIsKeptWhileNotRecording) {
    host::KeyRec_ResetState();
    EXPECT_FALSE(host::KeyRec_On());
    host::KeyRec_Byte(1, 0x1E);
    EXPECT_EQ(host::KeyRec_Events(), 0u);
    host::KeyRec_Start(nullptr);
    EXPECT_TRUE(host::KeyRec_On());
    host::KeyRec_Byte(3, 0x1E);
    EXPECT_EQ(host::KeyRec_Events(), 1u);
    host::KeyRec_Start(nullptr);  // a new recording forgets the last
    EXPECT_EQ(host::KeyRec_Events(), 0u);
    host::KeyRec_ResetState();
}

// A long session stops at what --keys reads, with one line, and what it holds still replays:
// the bytes up to the stop, and none after.
TEST(KeyRecord, StopsWithinTheLargestScriptAndStillReplays) {
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    host::KeyRec_Start(log);
    std::vector<Byte> bytes;
    // One event a frame, presses on odd frames. "down a" and "up a" with their newlines average 6
    // bytes, so 400000 events need about 2.4 million, well past the limit.
    for (std::uint64_t f = 1; f <= 400000; ++f) {
        const Byte b{f, (f & 1) ? 0x1E : 0x9E};
        bytes.push_back(b);
        host::KeyRec_Byte(b.frame, static_cast<std::uint8_t>(b.value));
    }
    const std::uint64_t kept = host::KeyRec_Events();
    ASSERT_GT(kept, 1000u);
    // Fewer kept than sent proves the stop happened, and keeps the iterator range below inside the
    // vector.
    ASSERT_LT(kept, bytes.size());
    const std::string text = host::KeyRec_Script(400000);
    EXPECT_LE(text.size(), host::kMaxScriptBytes);
    const host::KeyScript s = Replayed(text);
    EXPECT_EQ(BytesOf(s),
              std::vector<Byte>(bytes.begin(), bytes.begin() + static_cast<long>(kept)));
    // The stream was last written to, and C requires repositioning before it is read.
    std::rewind(log);
    std::string said;
    char buf[512];
    while (std::fgets(buf, sizeof buf, log)) said += buf;
    std::fclose(log);
    // Events came one a frame from frame 1, so the first one refused is on frame kept + 1.
    // Comparing the whole log also shows that the line was written only once, though bytes kept
    // coming.
    EXPECT_EQ(said, "grapher: the key recording stopped at frame " + std::to_string(kept + 1) +
                        ": a key script holds at most 1048576 bytes; the session goes on\n");
    host::KeyRec_ResetState();
}

TEST(KeyRecord, WrittenWholeOrNotAtAllWithOneLine) {
    Record({{2, 0x1C}, {3, 0x9C}});
    const std::string path = TempPath("s.keys");
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(host::KeyRec_Write(path, 5, log), 1);
    std::stringstream got;
    got << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(got.str(), host::KeyRec_Script(5));
    // The directory is never created, so opening the file must fail.
    const std::string missing = TempPath("nodir") + "/s.keys";
    EXPECT_EQ(host::KeyRec_Write(missing, 5, log), 0);
    // The failed write must leave nothing at the path.
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    std::rewind(log);
    std::string said;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, log)) said += buf;
    std::fclose(log);
    // Both calls share one log, so this checks one line for each, in order. The 5 is the last
    // frame passed in, not the frame of the last key, which is 3.
    EXPECT_EQ(said, "grapher: 2 key presses and releases in 5 frames recorded to '" + path +
                        "'\ngrapher: the key recording is lost: cannot create " + missing +
                        ": No such file or directory\n");
    std::remove(path.c_str());
    host::KeyRec_ResetState();
}

}  // namespace
