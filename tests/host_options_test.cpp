// host_options_test.cpp -- the host options: good command lines and their settings, bad
// ones and their one-line messages.

#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns what the parser returns: 1 for an accepted command line, 0 for a refused one with its
// message in *err. args is taken by value because argv needs writable strings that last until the
// call is over.
int Parse(std::vector<std::string> args, host::HostOptions *opt, std::string *err) {
    // The program's name takes argv[0]. It goes in before any pointer is taken, since inserting
    // moves the strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "grapher");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    // argv ends with a null pointer, as main's does, and argc leaves it out: {"--scale", "3"}
    // gives argc 3 and four entries in argv.
    argv.push_back(nullptr);
    return host::Host_ParseOptions(static_cast<int>(args.size()), argv.data(), opt, err);
}

// The frame limit depends on two options: 0 with neither, 100000 with --headless alone, and the
// given number whenever --max-frames is there. The row with --max-frames=7 before --headless shows
// that the headless default must not overwrite a number given earlier. 1000000000000 is the
// largest number taken; one more is refused in the next test.
TEST(HostOptions, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool headless;
        std::string keys;
        unsigned long long maxFrames;
        int scale;
        bool aspect, fullscreen, help;
    } cases[] = {
        {{}, false, "", 0, 0, false, false, false},
        {{"--headless"}, true, "", 100000, 0, false, false, false},
        {{"--headless", "--max-frames", "10"}, true, "", 10, 0, false, false, false},
        {{"--max-frames=7", "--headless"}, true, "", 7, 0, false, false, false},
        {{"--max-frames", "3"}, false, "", 3, 0, false, false, false},
        {{"--headless", "--keys", "a b.keys"}, true, "a b.keys", 100000, 0, false, false, false},
        {{"--keys=x.keys"}, false, "x.keys", 0, 0, false, false, false},
        {{"--scale", "3", "--aspect", "--fullscreen"}, false, "", 0, 3, true, true, false},
        {{"--scale=16"}, false, "", 0, 16, false, false, false},
        {{"--max-frames", "1000000000000"}, false, "", 1000000000000ull, 0, false, false, false},
        {{"--help"}, false, "", 0, 0, false, false, true},
        {{"-h", "--headless"}, true, "", 100000, 0, false, false, true},
    };
    for (const Case &c : cases) {
        // Fresh for each row, so the fields a row doesn't set are compared with their defaults and
        // not with leftovers of the row before.
        host::HostOptions opt;
        std::string err;
        // ASSERT, because the settings of a refused line mean nothing; it ends the whole test, so
        // the rows after a failing one are not run.
        ASSERT_EQ(Parse(c.args, &opt, &err), 1) << err;
        EXPECT_EQ(opt.headless, c.headless);
        EXPECT_EQ(opt.keysFile, c.keys);
        EXPECT_EQ(opt.maxFrames, c.maxFrames);
        EXPECT_EQ(opt.scale, c.scale);
        EXPECT_EQ(opt.aspect, c.aspect);
        EXPECT_EQ(opt.fullscreen, c.fullscreen);
        EXPECT_EQ(opt.help, c.help);
    }
}

TEST(HostOptions, BadCommandLinesGetOneLine) {
    // error is the start of the expected message, not always all of it: the 26-digit row leaves
    // out the " for --max-frames" that follows the value. That row also shows that a number too
    // long for 64 bits is refused, not wrapped to a small one.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--headless", "extra"}, "unknown option 'extra' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"--max-frames"}, "option --max-frames needs a value"},
        {{"--keys"}, "option --keys needs a value"},
        {{"--keys="}, "option --keys needs a file name"},
        {{"--max-frames", "0"}, "bad value '0' for --max-frames"},
        {{"--max-frames", "-5"}, "bad value '-5' for --max-frames"},
        {{"--max-frames", "12x"}, "bad value '12x' for --max-frames"},
        {{"--max-frames", ""}, "bad value '' for --max-frames"},
        {{"--max-frames", "1000000000001"}, "bad value '1000000000001' for --max-frames"},
        {{"--max-frames", "99999999999999999999999999"}, "bad value '99999999999999999999999999'"},
        {{"--scale", "0"}, "bad value '0' for --scale"},
        {{"--scale", "17"}, "bad value '17' for --scale"},
        {{"--scale", " 2"}, "bad value ' 2' for --scale"},
        {{"--headless=1"}, "option --headless takes no value"},
        {{"--aspect=yes"}, "option --aspect takes no value"},
    };
    for (const Case &c : cases) {
        host::HostOptions opt;
        std::string err;
        EXPECT_EQ(Parse(c.args, &opt, &err), 0) << c.error;
        // Compares only as many characters as the row gives. An err shorter than that compares as
        // different, so an empty message fails too.
        EXPECT_EQ(err.compare(0, c.error.size(), c.error), 0) << "got: " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
}

// The command line's own half: -e texts, --shot and its format, --version.
TEST(HostOptions, TextsShotsAndVersion) {
    using host::ShotFormat;
    // -e and --type add to one list, in the order of the command line. Only the first '=' splits a
    // name from its value, so --type=a=b gives the text "a=b", and an empty text still counts as
    // one. The shot's format comes from the end of the file name in upper or lower case, and
    // ".bmp" alone is enough.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> texts;
        std::string shot;
        ShotFormat format;
        bool version;
    } cases[] = {
        {{"-e", "sin(x)*x"}, {"sin(x)*x"}, "", ShotFormat::None, false},
        {{"-e", "shw(10)", "--type", "sin(x)*x"}, {"shw(10)", "sin(x)*x"}, "", ShotFormat::None, false},
        {{"--type=a=b", "-e", ""}, {"a=b", ""}, "", ShotFormat::None, false},
        {{"-e", "--headless"}, {"--headless"}, "", ShotFormat::None, false},  // a value, not an option
        {{"-e", "-1"}, {"-1"}, "", ShotFormat::None, false},
        {{"--headless", "--shot", "a.png"}, {}, "a.png", ShotFormat::Png, false},
        {{"--shot=dir/A.PNG", "--headless", "--aspect"}, {}, "dir/A.PNG", ShotFormat::Png, false},
        {{"--headless", "--shot", "x.Bmp", "--scale", "2"}, {}, "x.Bmp", ShotFormat::Bmp, false},
        {{"--headless", "--shot", ".bmp"}, {}, ".bmp", ShotFormat::Bmp, false},
        {{"--version"}, {}, "", ShotFormat::None, true},
        // --help and --version answer whatever else is asked.
        {{"--version", "--shot", "x.gif"}, {}, "x.gif", ShotFormat::None, true},
    };
    for (const Case &c : cases) {
        host::HostOptions opt;
        std::string err;
        // The last row passes although .gif is no shot format and --headless is missing: with
        // --version the name is stored, the format stays None and neither is an error.
        ASSERT_EQ(Parse(c.args, &opt, &err), 1) << err;
        EXPECT_EQ(opt.texts, c.texts);
        EXPECT_EQ(opt.shotFile, c.shot);
        EXPECT_EQ(opt.shotFormat, c.format);
        EXPECT_EQ(opt.version, c.version);
    }

    // -e=x is unknown because only names with two dashes take the '=' form. In the rows with
    // control characters the expected text holds a backslash, an x and two hex digits, so a line
    // break in the argument shows up as the four characters \x0a.
    struct Bad {
        std::vector<std::string> args;
        std::string error;
    } bad[] = {
        {{"-e"}, "option -e needs a value"},
        {{"--type"}, "option --type needs a value"},
        {{"-e=x"}, "unknown option '-e=x'"},
        {{"--shot", "a.png"}, "--shot needs --headless"},
        {{"--headless", "--shot"}, "option --shot needs a value"},
        {{"--headless", "--shot="}, "option --shot needs a file name"},
        {{"--headless", "--shot", "a.gif"}, "--shot 'a.gif': the name must end in .png or .bmp"},
        {{"--headless", "--shot", "png"}, "--shot 'png': the name must end in .png or .bmp"},
        {{"--headless", "--shot", "a.png.tmp"}, "--shot 'a.png.tmp': the name must end"},
        {{"--headless", "--aspect", "--shot", "a.bmp"}, "--aspect cannot be used with a .bmp shot"},
        {{"--version=1"}, "option --version takes no value"},
        // What the messages echo stays on one line, control characters shown as codes.
        {{"--bogus\nline\x1b[2J"}, "unknown option '--bogus\\x0aline\\x1b[2J' (see --help)"},
        {{"--scale", "2\r"}, "bad value '2\\x0d' for --scale"},
        {{"--a\nb=1"}, "option --a\\x0ab takes no value"},
        {{"--headless", "--shot", "a\n.gif"}, "--shot 'a\\x0a.gif': the name"},
    };
    for (const Bad &c : bad) {
        host::HostOptions opt;
        std::string err;
        EXPECT_EQ(Parse(c.args, &opt, &err), 0) << c.error;
        EXPECT_EQ(err.compare(0, c.error.size(), c.error), 0) << "got: " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
}

// The recordings: the GIF's name must say GIF; the key script's may be anything.
TEST(HostOptions, RecordingsAndTheirNames) {
    // keys is the file to be written by --record-keys, held in recordKeysFile; the keysFile that
    // --keys sets is another field and isn't looked at here.
    struct Case {
        std::vector<std::string> args;
        std::string gif, keys, error;  // error empty: accepted
    } cases[] = {
        {{"--record", "a.gif"}, "a.gif", "", ""},
        {{"--headless", "-e", "x", "--record=dir/A.GIF"}, "dir/A.GIF", "", ""},
        {{"--record-keys", "s.keys", "--record", "t.gif"}, "t.gif", "s.keys", ""},
        {{"--record-keys=session"}, "", "session", ""},
        {{"--version", "--record", "x.mp4"}, "x.mp4", "", ""},  // --version answers first
        {{"--record", "a.png"}, "", "", "--record 'a.png': the name must end in .gif"},
        {{"--record", "gif"}, "", "", "--record 'gif': the name must end in .gif"},
        {{"--record", "a.gif.tmp"}, "", "", "--record 'a.gif.tmp': the name must end in .gif"},
        {{"--record", "a\n.webm"}, "", "", "--record 'a\\x0a.webm': the name must end in .gif"},
        {{"--record"}, "", "", "option --record needs a value"},
        {{"--record="}, "", "", "option --record needs a file name"},
        {{"--record-keys", ""}, "", "", "option --record-keys needs a file name"},
    };
    for (const Case &c : cases) {
        host::HostOptions opt;
        std::string err;
        const int ok = Parse(c.args, &opt, &err);
        if (c.error.empty()) {
            ASSERT_EQ(ok, 1) << err;
            EXPECT_EQ(opt.recordFile, c.gif);
            EXPECT_EQ(opt.recordKeysFile, c.keys);
        } else {
            EXPECT_EQ(ok, 0) << c.error;
            // The whole message is compared here, not just its start, so a row must spell it out
            // to the end.
            EXPECT_EQ(err, c.error);
        }
    }
}

// --help is made from the table: each option's head starts a line, in the table's order,
// with every line of its text in the column beside it.
TEST(HostOptions, HelpListsEveryOptionOfTheTable) {
    const std::string help = host::Host_HelpText();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start ends up just past the last line break. For "a\nb\n" that gives the lines "a" and "b"
    // and start 4, the text's size.
    for (std::size_t nl; (nl = help.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(help.substr(start, nl - start));
    // A last line without its break would never get into lines and would escape the checks below;
    // start would then fall short of the size.
    EXPECT_EQ(start, help.size()) << "the text ends with a line break";
    for (const std::string &l : lines) EXPECT_LE(l.size(), 80u) << l;  // an 80-column terminal

    // Never set back between options: each search goes on from the line where the last head was
    // found, which is what makes the table's order count.
    std::size_t row = 0;
    for (std::size_t i = 0; i < host::kHostOptionCount; ++i) {
        const host::HostOption &o = host::kHostOptions[i];
        // The search below wants a blank after the head, so that a head can't match a longer one
        // that merely begins with it.
        const std::string head = "  " + host::Host_HelpHead(o);
        while (row < lines.size() && lines[row].compare(0, head.size() + 1, head + " ") != 0) ++row;
        // ASSERT, since the loop below starts reading at lines[row].
        ASSERT_LT(row, lines.size()) << head << ": not at a line's start, or out of order";
        std::string text = o.help;
        // Walks the option's text and the help's lines together, one part for each line. The last
        // part has no line break after it: nl is npos, substr takes the rest, and from becomes
        // npos, which ends the loop.
        for (std::size_t from = 0, k = row; from != std::string::npos; ++k) {
            const std::size_t nl = text.find('\n', from);
            const std::string part = text.substr(from, nl == std::string::npos ? nl : nl - from);
            ASSERT_LT(k, lines.size());
            // With the next check, which finds the part at the line's end, this puts its start at
            // column 20 or later, counted from 0. The first line may start later: "  --record-keys
            // FILE" is 20 characters itself, so after two blanks its text starts at 22.
            EXPECT_GE(lines[k].size(), 20u + part.size()) << lines[k];
            EXPECT_EQ(lines[k].substr(lines[k].size() - part.size()), part) << head;
            // Lines after the first have no head to push the text along, so theirs must start at
            // column 20 exactly.
            if (k > row) {
                EXPECT_EQ(lines[k].find_first_not_of(' '), 20u) << lines[k];
            }
            from = nl == std::string::npos ? nl : nl + 1;
        }
    }
    // The column, and a head that reaches it.
    for (const char *l : {"\n  -e, --type TEXT   type TEXT (at most 63 characters) at start; ",
                          "\n  --record FILE.gif every change of the picture, into an animated ",
                          "\n  --record-keys FILE  every key press and release the program ",
                          "\n  --help            this list\n"})
        EXPECT_NE(help.find(l), std::string::npos) << l;
    // What the lines around the options say.
    for (const char *o : {"usage: grapher [options]\n", "100000", "124", "standard input",
                          "-e 'sin(x)*x~'", "and down NAME", "capslck", "kpenter"})
        EXPECT_NE(help.find(o), std::string::npos) << o;
}

// The parser knows every name of the table, and takes the next argument as a value exactly
// where the table gives the option one.
TEST(HostOptions, ParserTakesEveryNameOfTheTable) {
    for (std::size_t i = 0; i < host::kHostOptionCount; ++i) {
        const host::HostOption &o = host::kHostOptions[i];
        // A row has up to three spellings; the unused places are null.
        for (const char *n : {o.names[0], o.names[1], o.alias}) {
            if (n == nullptr) continue;
            const std::string name = n;
            // Compares addresses: the lookup must return the table's own row, whichever of its
            // names was asked for.
            EXPECT_EQ(host::Host_FindOption(name), &o) << name;
            host::HostOptions opt;
            std::string err;
            // --headless serves as a marker. After an option without a value it is parsed as an
            // option and sets headless; after one with a value it is used up. --keys takes it as a
            // file name, while --scale refuses it as a bad number, and both outcomes pass.
            const int ok = Parse({name, "--headless"}, &opt, &err);
            if (o.arg != nullptr) {
                // "--headless" went as the value: taken, or refused as a value.
                EXPECT_TRUE(ok ? !opt.headless : err.find("unknown") == std::string::npos)
                    << name << ": " << err;
                EXPECT_EQ(Parse({name}, &opt, &err), 0) << name;
                // The message repeats the spelling that was typed, so an alias is named as the
                // alias and not as the row's first name.
                EXPECT_EQ(err, "option " + name + " needs a value");
            } else {
                EXPECT_EQ(ok, 1) << name << ": " << err;
                EXPECT_TRUE(opt.headless) << name;
                // Short names are left out: with "=1" after them they are unknown options and get
                // another message.
                if (name.compare(0, 2, "--") == 0) {
                    EXPECT_EQ(Parse({name + "=1"}, &opt, &err), 0) << name;
                    EXPECT_EQ(err, "option " + name + " takes no value");
                }
            }
        }
    }
    // Names match whole and with their case: no shortened forms, no missing dash, and no mixing of
    // one dash with two.
    for (const char *n : {"--Headless", "--headles", "-E", "--", "-", "e", "--e", "--h"})
        EXPECT_EQ(host::Host_FindOption(n), nullptr) << n;
}

// Lines of a text, without their breaks.
std::vector<std::string> Lines(const char *text) {
    // Starts with one empty line, so back() is valid from the first character. "" therefore gives
    // one empty line, and "a\n" gives "a" and an empty one, which is how the callers below notice
    // a line break at the end of a text.
    std::vector<std::string> out(1);
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            out.emplace_back();
        else
            out.back() += *p;
    }
    return out;
}

// The table's own rules, which the parser and the documents made from it rely on.
TEST(HostOptions, TableRowsKeepTheRules) {
    // Shared by all rows, so a name used twice is found within a row and across rows.
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < host::kHostOptionCount; ++i) {
        const host::HostOption &o = host::kHostOptions[i];
        // ASSERT, because a std::string is made from this pointer next.
        ASSERT_NE(o.names[0], nullptr) << "row " << i;
        const std::string what = o.names[0];
        for (const char *n : {o.names[0], o.names[1], o.alias}) {
            if (n == nullptr) continue;
            const std::string name = n;
            EXPECT_TRUE(name.size() >= 2 && name[0] == '-' && name != "--") << name;
            // An '=' in a name would clash with the --name=value form, where the parser splits.
            EXPECT_EQ(name.find_first_of("= \t|`\\"), std::string::npos) << name;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name << " twice";
            seen.push_back(name);
        }
        EXPECT_NE(o.apply, nullptr) << what;
        // One way only: an option may take a value without listing choices, but choices need a
        // value to choose.
        if (o.choices != nullptr) {
            EXPECT_NE(o.arg, nullptr) << what << ": choices of no value";
        }
        // fronts must agree with kind: not 0 for a Setting, exactly one of the two constants for a
        // FrontEnd, and 0 for an Answer.
        switch (o.kind) {
            case host::OptionKind::Setting:
                EXPECT_NE(o.fronts, 0u) << what;
                break;
            case host::OptionKind::FrontEnd:
                EXPECT_TRUE(o.fronts == host::kOptWindow || o.fronts == host::kOptHeadless) << what;
                break;
            case host::OptionKind::Answer:
                EXPECT_EQ(o.fronts, 0u) << what;
                break;
        }
        // Stops here if one is null, since the loops below read all three. readme may be null and
        // is skipped.
        ASSERT_TRUE(o.help && o.manual && o.man) << what;
        // --help's column starts at 20 of 80.
        for (const std::string &l : Lines(o.help)) {
            // 60 is what the 80 columns leave after the 20 before the text. An empty line fails as
            // well, so the text must not end with a line break.
            EXPECT_TRUE(!l.empty() && l.size() <= 60) << what << ": '" << l << "'";
        }
        // A markdown cell is one line, and a '|' in it must not end it.
        for (const char *cell : {o.manual, o.readme}) {
            if (cell == nullptr) continue;
            const std::string c = cell;
            EXPECT_FALSE(c.empty()) << what;
            EXPECT_EQ(c.find('\n'), std::string::npos) << what << ": " << c;
            for (std::size_t p = c.find('|'); p != std::string::npos; p = c.find('|', p + 1))
                EXPECT_TRUE(p > 0 && c[p - 1] == '\\') << what << ": " << c;
        }
        // roff: a blank line or one starting with a blank breaks the filled paragraph.
        for (const std::string &l : Lines(o.man)) {
            // The emptiness test comes first, so l[0] is read only where there is a character.
            EXPECT_TRUE(!l.empty() && l[0] != ' ') << what << ": '" << l << "'";
        }
    }
}

TEST(HostOptions, KeymapIsTheLayoutByDefaultOrUsPositions) {
    // Given twice, the last --keymap wins: "us" and then "host" gives Host.
    struct Case {
        std::vector<std::string> args;
        host::KeyMap map;
    } good[] = {
        {{}, host::KeyMap::Host},
        {{"--keymap", "us"}, host::KeyMap::Us},
        {{"--keymap=host"}, host::KeyMap::Host},
        {{"--keymap", "us", "--keymap", "host"}, host::KeyMap::Host},
        {{"--headless", "--keymap=us"}, host::KeyMap::Us},
    };
    for (const Case &c : good) {
        host::HostOptions opt;
        std::string err;
        ASSERT_EQ(Parse(c.args, &opt, &err), 1) << err;
        EXPECT_EQ(opt.keymap, c.map);
    }
    // The first list names its type so that the element type of the outer braces can be deduced;
    // bare inner braces give none. The rows cover a missing value, an unknown one, the wrong case,
    // an empty one and one with a line break in it.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--keymap"},
                                         {"--keymap", "de"},
                                         {"--keymap=US"},
                                         {"--keymap="},
                                         {"--keymap", ":\n-"}}) {
        host::HostOptions opt;
        std::string err;
        EXPECT_EQ(Parse(bad, &opt, &err), 0);
        // The wording is left open here: the message need only name the option and stay on one
        // line, even for the value that contains a line break.
        EXPECT_NE(err.find("--keymap"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
    EXPECT_NE(std::string(host::Host_HelpText()).find("--keymap MAP"), std::string::npos);
}

}  // namespace
