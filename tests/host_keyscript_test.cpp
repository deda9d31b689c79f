// host_keyscript_test.cpp -- key scripts: which presses and releases land on which frames,
// which lines are refused with which line number, and the feeder's bytes in the machine.

#include "host/headless/keyscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

// Events written as "frame+usage" (press) or "frame-usage" (release), usage in hex.
std::string Describe(const host::KeyScript &s) {
    std::string r;
    char buf[32];
    for (const host::KeyEvent &e : s.events) {
        std::snprintf(buf, sizeof buf, "%s%llu%c%02x", r.empty() ? "" : " ",
                      static_cast<unsigned long long>(e.frame), e.down ? '+' : '-', e.usage);
        r += buf;
    }
    return r;
}

TEST(KeyScript, StepsLandOnTheirFrames) {
    struct Case {
        const char *script;
        const char *events;
        unsigned long long endFrame;
    } cases[] = {
        {"", "", 1},
        {"\n\n# only comments\n   # indented comment\n\t\n", "", 1},
        {"key a", "1+04 2-04", 3},
        {"key A\nkey ESC", "1+04 2-04 3+29 4-29", 5},
        {"wait 3\nkey enter", "4+28 5-28", 6},
        {"wait 0\nkey f12", "1+45 2-45", 3},
        {"down lshift\nkey a\nup lshift", "1+e1 2+04 3-04 4-e1", 5},
        {"key ~", "1+35 2-35", 3},
        {"key up\nkey rshift", "1+52 2-52 3+e5 4-e5", 5},
        // type: two frames a character, left Shift around shifted ones.
        {"type ab", "1+04 2-04 3+05 4-05", 5},
        {"type A", "1+e1 1+04 2-04 2-e1", 3},
        {"type a!", "1+04 2-04 3+e1 3+1e 4-1e 4-e1", 5},
        // Everything after the one blank is the text: blanks and # included.
        {"type  x", "1+2c 2-2c 3+1b 4-1b", 5},
        {"type x ", "1+1b 2-1b 3+2c 4-2c", 5},
        {"type #", "1+e1 1+20 2-20 2-e1", 3},
        {"type ", "", 1},
        {"type\ta", "1+04 2-04", 3},
        // CR LF files, keywords in any case, blanks around arguments.
        {"key a\r\nKEY b\r\n", "1+04 2-04 3+05 4-05", 5},
        {"  key   space  \nWait 2\nkey\tdel", "1+2c 2-2c 5+4c 6-4c", 7},
        {"key #", "1+20 2-20", 3},
        // and: the frame of the down or up step before, in order after it.
        {"down lshift\nand down 9\nup 9\nand up lshift", "1+e1 1+26 2-26 2-e1", 3},
        {"wait 4\ndown a\nAND  up  b\n# note\nand down kp8\nwait 2\nup a",
         "5+04 5-05 5+60 8-04", 9},
        {"key x\ndown y\nand up z", "1+1b 2-1b 3+1c 3-1d", 4},
    };
    for (const Case &c : cases) {
        host::KeyScript s;
        std::string err = "untouched";
        ASSERT_EQ(host::Script_Parse(c.script, &s, &err), 1) << c.script << ": " << err;
        EXPECT_EQ(Describe(s), c.events) << c.script;
        EXPECT_EQ(s.endFrame, c.endFrame) << c.script;
    }
}

TEST(KeyScript, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        std::string script;
        const char *error;
    } cases[] = {
        {"press a", "line 1: unknown step 'press'"},
        {"key a\n\n# c\nkye b", "line 4: unknown step 'kye'"},
        {"key foo", "line 1: unknown key name 'foo'"},
        {"key a\nkey f25", "line 2: unknown key name 'f25'"},
        {"key", "line 1: key needs one key name"},
        {"down   ", "line 1: down needs one key name"},
        {"up a b", "line 1: up needs one key name"},
        {"key pause", "line 1: unknown key name 'pause'"},
        {"wait", "line 1: wait needs one whole number of frames"},
        {"wait -1", "line 1: wait needs a whole number of frames, not '-1'"},
        {"wait 1.5", "line 1: wait needs a whole number of frames, not '1.5'"},
        {"wait 0x10", "line 1: wait needs a whole number of frames, not '0x10'"},
        {"wait 99999999999999999999999", "line 1: wait 99999999999999999999999 is longer than"},
        {"type", "line 1: type needs a blank and the text to type"},
        {"key a\ntype caf\xc3\xa9", "line 2: character 0xC3 cannot be typed on a US keyboard"},
        {"type a\x01", "line 1: character 0x01 cannot be typed on a US keyboard"},
        {"type a\rb", "line 1: character 0x0D cannot be typed on a US keyboard"},
        {std::string("key a\nkey b\0c", 13), "line 2: NUL byte in the line"},
        {"#ok\r\n\r\nwait x\r\n", "line 3: wait needs a whole number of frames, not 'x'"},
        {"and down a", "line 1: and must follow a down or up step"},
        {"down a\nwait 1\nand up a", "line 3: and must follow a down or up step"},
        {"key a\nand up a", "line 2: and must follow a down or up step"},
        {"type a\nand down b", "line 2: and must follow a down or up step"},
        {"down a\nand key b", "line 2: and needs a down or up step after it"},
        {"down a\nand", "line 2: and needs a down or up step after it"},
        {"down a\nand down", "line 2: down needs one key name"},
        {"down a\nand up nokey", "line 2: unknown key name 'nokey'"},
    };
    for (const Case &c : cases) {
        host::KeyScript s;
        s.events.push_back(host::KeyEvent{9, 4, true});
        std::string err;
        EXPECT_EQ(host::Script_Parse(c.script, &s, &err), 0) << c.script;
        EXPECT_EQ(err.compare(0, std::string(c.error).size(), c.error), 0)
            << c.script << " gave: " << err;
        EXPECT_TRUE(s.events.empty()) << c.script;  // nothing half-parsed is left behind
    }
}

TEST(KeyScript, LoadNamesTheFileAndRefusesMissingOnes) {
    std::string path = testing::TempDir() + "host_keyscript_load.keys";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("key a\nwait 2\nkey nosuchkey\n", f);
    std::fclose(f);
    host::KeyScript s;
    std::string err;
    EXPECT_EQ(host::Script_Load(path, &s, &err), 0);
    EXPECT_EQ(err, path + ": line 3: unknown key name 'nosuchkey'");

    EXPECT_EQ(host::Script_Load(path + ".missing", &s, &err), 0);
    EXPECT_NE(err.find("cannot read key script"), std::string::npos) << err;
    std::remove(path.c_str());
}

TEST(KeyScript, FeederQueuesScanBytesOfDueFramesOnly) {
    vpc::Reset();
    host::KeyScript s;
    std::string err;
    ASSERT_EQ(host::Script_Parse("key up\nwait 2\ntype A", &s, &err), 1) << err;
    host::Script_Start(s);
    // No program handler is installed, so the bytes stay queued or go to the BIOS buffer;
    // count them through the controller before anything may deliver.
    struct Step {
        unsigned long long frame;
        int fed;
    } steps[] = {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 2}, {7, 0}};
    for (const Step &st : steps) EXPECT_EQ(host::Script_Feed(st.frame), st.fed) << st.frame;
    // A late call catches up with everything overdue, once.
    host::Script_Start(s);
    EXPECT_EQ(host::Script_Feed(100), 6);
    EXPECT_EQ(host::Script_Feed(101), 0);
    EXPECT_EQ(host::Script_FeedNext(), 0);
    // FeedNext takes one frame's events at a time regardless of the frame number.
    host::Script_Start(s);
    EXPECT_EQ(host::Script_FeedNext(), 1);
    EXPECT_EQ(host::Script_FeedNext(), 1);
    EXPECT_EQ(host::Script_FeedNext(), 2);
    EXPECT_EQ(host::Script_FeedNext(), 2);
    EXPECT_EQ(host::Script_FeedNext(), 0);
    host::Script_Start(host::KeyScript());
}

}  // namespace

namespace {

// -e texts: typed like a type step, each but the last followed by Enter and Esc; a script
// appended after them starts where they end; and the frame a --shot waits for.
TEST(KeyScript, TextsThenAScriptAndTheSettledFrame) {
    struct Case {
        std::vector<std::string> texts;
        const char *script;
        const char *events;
        unsigned long long endFrame, settled;
    } cases[] = {
        {{}, "", "", 1, 2},
        {{""}, "", "", 1, 2},
        {{"a"}, "", "1+04 2-04", 3, 4},
        {{"A"}, "", "1+e1 1+04 2-04 2-e1", 3, 4},
        {{"a", "b"}, "", "1+04 2-04 3+28 4-28 5+29 6-29 7+05 8-05", 9, 10},
        {{"", ""}, "", "1+28 2-28 3+29 4-29", 5, 6},
        {{"a"}, "key b", "1+04 2-04 3+05 4-05", 5, 6},
        {{}, "wait 3\nkey b\nwait 10", "4+05 5-05", 16, 16},
        {{"a"}, "down lshift", "1+04 2-04 3+e1", 4, 5},
        // A ~ ending the last text: the console key, unshifted, after everything else.
        {{"a~"}, "", "1+04 2-04 3+35 4-35", 5, 6},
        {{"~"}, "", "1+35 2-35", 3, 4},
        {{"a", "b~"}, "", "1+04 2-04 3+28 4-28 5+29 6-29 7+05 8-05 9+35 10-35", 11, 12},
        {{"a~"}, "key b", "1+04 2-04 3+35 4-35 5+05 6-05", 7, 8},
    };
    for (const Case &c : cases) {
        host::KeyScript s, more;
        std::string err;
        ASSERT_EQ(host::Script_FromTexts(c.texts, &s, &err), 1) << err;
        ASSERT_EQ(host::Script_Parse(c.script, &more, &err), 1) << err;
        host::Script_Append(&s, more);
        EXPECT_EQ(Describe(s), c.events) << c.script;
        EXPECT_EQ(s.endFrame, c.endFrame) << c.script;
        EXPECT_EQ(host::Script_SettledFrame(s), c.settled) << c.script;
    }
}

TEST(KeyScript, TextsWithACharacterNoKeyProducesAreRefusedByName) {
    struct Case {
        std::vector<std::string> texts;
        const char *error;
    } cases[] = {
        {{"caf\xc3\xa9"}, "-e text: character '\xc3\xa9' (U+00E9) cannot be typed on a US keyboard"},
        {{"ok", "x\xe2\x82\xac"}, "-e text 2: character '\xe2\x82\xac' (U+20AC) cannot be typed"},
        {{"\xf0\x9f\x98\x80"}, "-e text: character '\xf0\x9f\x98\x80' (U+1F600)"},
        {{"a\nb"}, "-e text: character 0x0A cannot be typed"},
        {{"a\rb"}, "-e text: character 0x0D"},
        {{"\x1b[2J"}, "-e text: character 0x1B"},
        {{"a\xc3"}, "-e text: character 0xC3"},              // cut short
        {{"\xc0\xaf"}, "-e text: character 0xC0"},           // over-long form
        {{"\xed\xa0\x80"}, "-e text: character 0xED"},       // a surrogate
        {{"\xc2\x85"}, "-e text: character 0xC2"},           // a C1 control is not shown
        {{std::string("a\0b", 3)}, "-e text: character 0x00"},
    };
    for (const Case &c : cases) {
        host::KeyScript s;
        s.events.push_back(host::KeyEvent{9, 4, true});
        std::string err;
        EXPECT_EQ(host::Script_FromTexts(c.texts, &s, &err), 0) << c.error;
        EXPECT_EQ(err.compare(0, std::string(c.error).size(), c.error), 0) << "got: " << err;
        EXPECT_TRUE(s.events.empty());
    }
}

// The console key and the edit line's length: -e texts and share links follow one rule,
// checked before anything is typed.
TEST(KeyScript, TextsKeepTheConsoleKeyLastAndFitTheEditLine) {
    const std::string x63(63, 'x');
    struct Case {
        std::vector<std::string> texts;
        const char *error;  // null: accepted
    } cases[] = {
        {{x63}, nullptr},
        {{x63 + "~"}, nullptr},  // the closing key is not a character of the line
        {{"ok", x63 + "~"}, nullptr},
        {{x63 + "x"}, "-e text: 64 characters, more than the 63 the edit line holds"},
        {{x63 + "x~"}, "-e text: 64 characters, more than the 63"},
        {{"ok", std::string(300, 'y')}, "-e text 2: 300 characters, more than the 63"},
        {{"sin(x)~1"}, "-e text: character '~' is the console key: a text may only end with ~"},
        {{"~~"}, "-e text: character '~' is the console key"},
        {{"`"}, "-e text: character '`' is the console key"},
        {{"sin(x)`"}, "-e text: character '`' is the console key"},
        {{"a~", "b"}, "-e text 1: character '~' is the console key: only the last text may end"},
        // The first fault of the first faulty text is named.
        {{"caf\xc3\xa9~"}, "-e text: character '\xc3\xa9' (U+00E9) cannot be typed"},
        {{"a`\xc3\xa9"}, "-e text: character '`' is the console key"},
    };
    for (const Case &c : cases) {
        host::KeyScript s;
        std::string err;
        const int ok = host::Script_FromTexts(c.texts, &s, &err);
        const std::string what = c.texts.back().substr(0, 20);
        if (!c.error) {
            EXPECT_EQ(ok, 1) << what << ": " << err;
            EXPECT_FALSE(s.events.empty()) << what;
            continue;
        }
        EXPECT_EQ(ok, 0) << what;
        EXPECT_EQ(err.compare(0, std::string(c.error).size(), c.error), 0) << "got: " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
        EXPECT_TRUE(s.events.empty()) << what;
    }
    // The page's share link says so in its own words.
    host::KeyScript s;
    std::string err;
    EXPECT_EQ(host::Script_FromTexts({"`1"}, &s, &err, "the share link's text"), 0);
    EXPECT_EQ(err.rfind("the share link's text: character '`' is the console key", 0), 0u) << err;
}

}  // namespace
