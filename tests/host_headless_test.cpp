// host_headless_test.cpp -- the real host entry, headless, around the probe program: frame
// caps end through the exit handler with 124, key scripts arrive on their frames as set-1
// bytes, and bad options or scripts end with 2 before the program starts.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "png_fixture.h"

namespace {

struct ProbeRun {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Each test runs in its own process, perhaps beside the others: the names carry the pid.
std::string TempPath(const std::string &name) {
    return testing::TempDir() + "host_headless_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteFile(const std::string &name, const std::string &text) {
    std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs the probe with the given host arguments (already quoted for the shell); stdin: where
// its standard input comes from, as a redirection or a pipe into it ("cmd |").
ProbeRun Probe(const std::string &mode, const std::string &args,
               const std::string &stdinFrom = "</dev/null") {
    std::string out = TempPath("out.txt"), err = TempPath("err.txt");
    bool pipe = !stdinFrom.empty() && stdinFrom.back() == '|';
    std::string cmd = (pipe ? stdinFrom + " " : std::string()) + "GRAPHER_PROBE=" + mode + " '" +
                      GRAPHER_BIN_DIR + "/host_probe' " + args + " >'" + out + "' 2>'" + err +
                      "' " + (pipe ? std::string() : stdinFrom);
    ProbeRun r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

TEST(Headless, FrameCapEndsThroughTheExitHandlerWith124) {
    // An empty script: input that types nothing, so only the cap ends the run.
    const std::string none = " --keys '" + WriteFile("empty.keys", "") + "'";
    struct Case {
        std::string args;
        std::string lastLine;
    } cases[] = {
        {"--headless --max-frames 1" + none, "exit handler after 1 frames\n"},
        {"--headless --max-frames 10" + none, "exit handler after 10 frames\n"},
        {"--headless" + none, "exit handler after 100000 frames\n"},
        {"--max-frames=25 --headless" + none, "exit handler after 25 frames\n"},
    };
    for (const Case &c : cases) {
        ProbeRun r = Probe("keys", c.args);
        EXPECT_EQ(r.status, 124) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "probe started\n" + c.lastLine) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
    // An exit handler that presents frames past the cap runs once, to its end.
    ProbeRun r = Probe("keys GRAPHER_PROBE_EXIT_PRESENTS=1", "--headless --max-frames 3" + none);
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.out, "probe started\nexit handler after 3 frames\n");
}

TEST(Headless, KeyScriptBytesArriveOnTheirFrames) {
    std::string keys = WriteFile("timing.keys",
                                 "# timing of every kind of step\n"
                                 "key a\n"
                                 "wait 1\n"
                                 "type A!\n"
                                 "down rshift\n"
                                 "up rshift\n"
                                 "key up\n"
                                 "\n"
                                 "key f12\n"
                                 "key ~\n"
                                 "key esc\n");
    ProbeRun r = Probe("keys", "--headless --keys '" + keys + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "probe started\n"
              "key 1 1e\n"  // key a: press at the first present, release at the next
              "key 2 9e\n"
              // frame 3: wait 1
              "key 4 2a\n"  // type A: left Shift, then the key, in one frame
              "key 4 1e\n"
              "key 5 9e\n"
              "key 5 aa\n"
              "key 6 2a\n"  // !: Shift 1
              "key 6 02\n"
              "key 7 82\n"
              "key 7 aa\n"
              "key 8 36\n"  // down rshift, up rshift: a frame each
              "key 9 b6\n"
              "key 10 e0\n"  // the grey Up arrow with its prefix
              "key 10 48\n"
              "key 11 e0\n"
              "key 11 c8\n"
              "key 12 58\n"  // F12
              "key 13 d8\n"
              "key 14 29\n"  // the key left of 1
              "key 15 a9\n"
              "key 16 01\n"  // Esc ends the probe at once, through the exit path
              "exit handler after 16 frames\n");
}

TEST(Headless, ScriptsCanOutliveTheCapAndKeysWaitForTheBios) {
    // The cap wins over a longer script.
    std::string keys = WriteFile("long.keys", "wait 50\nkey esc\n");
    ProbeRun r = Probe("keys", "--headless --max-frames 5 --keys '" + keys + "'");
    EXPECT_EQ(r.status, 124);
    EXPECT_EQ(r.out, "probe started\nexit handler after 5 frames\n");

    // A program that waits on INT 16h between frames gets the script's keys at once, and
    // nothing more when the script is done.
    keys = WriteFile("bios.keys", "type hI\nwait 1000\nkey enter\n");
    r = Probe("bios", "--headless --keys '" + keys + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "probe started\n"
              "bios 2368\n"
              "bios 1749\n"
              "bios 1c0d\n"
              "bios 0000\n"
              "exit handler after 0 frames\n");
}

TEST(Headless, BadOptionsAndScriptsEndWith2BeforeTheProgramStarts) {
    std::string bad = WriteFile("bad.keys", "key a\n# fine so far\nwait soon\n");
    std::string badType = WriteFile("badtype.keys", "type ok\ntype \xc3\xa9t\xc3\xa9\n");
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"--bogus", "grapher: unknown option '--bogus' (see --help)\n"},
        {"--headless --max-frames 0", "grapher: bad value '0' for --max-frames"},
        {"--headless --max-frames", "grapher: option --max-frames needs a value\n"},
        {"--scale 99", "grapher: bad value '99' for --scale"},
        {"--headless --keys '" + bad + "'",
         "grapher: " + bad + ": line 3: wait needs a whole number of frames, not 'soon'\n"},
        {"--headless --keys '" + badType + "'",
         "grapher: " + badType + ": line 2: character 0xC3 cannot be typed on a US keyboard\n"},
        {"--headless --keys '" + TempPath("missing.keys") + "'",
         "grapher: cannot read key script '" + TempPath("missing.keys") + "'"},
    };
    for (const Case &c : cases) {
        ProbeRun r = Probe("keys", c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;  // the program never started
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << c.args << "\ngot: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST(Headless, TextsComeFirstEachButTheLastRunAndCleared) {
    // -e a -e b: a, then Enter and Esc, then b; the probe ends at the first Esc.
    ProbeRun r = Probe("keys", "--headless -e a -e b");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "probe started\n"
              "key 1 1e\nkey 2 9e\n"  // a
              "key 3 1c\nkey 4 9c\n"  // Enter
              "key 5 01\n"             // Esc
              "exit handler after 5 frames\n");

    // The last text gets no Enter: the key script follows it at once.
    std::string keys = WriteFile("after.keys", "key b\nkey esc\n");
    r = Probe("keys", "--type=A --headless --keys '" + keys + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "probe started\n"
              "key 1 2a\nkey 1 1e\nkey 2 9e\nkey 2 aa\n"  // A, with the left Shift
              "key 3 30\nkey 4 b0\n"                        // the script's b
              "key 5 01\n"
              "exit handler after 5 frames\n");
}

TEST(Headless, ScriptOnStandardInput) {
    const std::string script = "key a\nkey esc\n";
    const std::string expect = "probe started\nkey 1 1e\nkey 2 9e\nkey 3 01\nexit handler after 3 frames\n";
    std::string file = WriteFile("stdin.keys", script);
    for (const std::string &from : {"<'" + file + "'", "cat '" + file + "' |"}) {
        ProbeRun r = Probe("keys", "--headless", from);
        EXPECT_EQ(r.status, 0) << from << "\n" << r.err;
        EXPECT_EQ(r.out, expect) << from;
    }
    // With --keys or -e, standard input is not read: a bad script there does no harm.
    std::string junk = WriteFile("junk.keys", "this is no script\n");
    ProbeRun r = Probe("keys", "--headless --keys '" + file + "'", "<'" + junk + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expect);
    r = Probe("keys", "--headless -e a -e ''", "<'" + junk + "'");
    EXPECT_EQ(r.status, 0) << r.err;  // the Esc after the first text ends the probe
    EXPECT_EQ(r.out, "probe started\nkey 1 1e\nkey 2 9e\nkey 3 1c\nkey 4 9c\nkey 5 01\n"
                     "exit handler after 5 frames\n");

    // A bad script or one past the limit on standard input ends with 2 before the start.
    r = Probe("keys", "--headless", "<'" + junk + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "grapher: standard input: line 1: unknown step 'this' (type, key, down, up, wait)\n");
    r = Probe("keys", "--headless", "head -c 1048577 /dev/zero | tr '\\0' '\\n' |");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "grapher: the key script on standard input is larger than 1048576 bytes\n");
    // Exactly the limit is still a script (blank lines), and an empty pipe an empty one.
    r = Probe("keys", "--headless --max-frames 3", "head -c 1048576 /dev/zero | tr '\\0' '\\n' |");
    EXPECT_EQ(r.status, 124) << r.err;
    r = Probe("keys", "--headless --max-frames 3", "true |");
    EXPECT_EQ(r.status, 124) << r.err;
}

TEST(Headless, WithoutInputItEndsWith2AndSaysWhatItNeeds) {
    const std::string line =
        "grapher: --headless needs input: --keys FILE, -e TEXT, or a key script on standard "
        "input (a pipe or a file)\n";
    ProbeRun r = Probe("keys", "--headless", "</dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);

    // On a terminal: script(1) gives the probe a pty for all three descriptors.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    std::string out = TempPath("pty.txt");
    std::string cmd = "GRAPHER_PROBE=keys script -qec \"'" GRAPHER_BIN_DIR "/host_probe' --headless\" /dev/null"
                      " </dev/null >'" + out + "' 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << rc;
    std::string text = Slurp(out);
    EXPECT_NE(text.find("--headless needs input"), std::string::npos) << text;
    EXPECT_EQ(text.find("probe started"), std::string::npos) << text;
}

// ---- --shot on the probe's pattern: stripes of colours 1-8, 40 pixels each, over rows
// 0-179, colour 9 below; their DAC values as the probe sets them.
const std::uint8_t kDac[10][3] = {
    {0, 0, 0},   {63, 0, 0},  {0, 63, 0},  {0, 0, 63},  {63, 63, 0},
    {0, 63, 63}, {63, 0, 63}, {21, 42, 63}, {10, 20, 30}, {32, 16, 1},
};
int PatternIndex(int x, int y) { return y >= 180 ? 9 : 1 + x / 40; }
std::uint32_t Dac8(int i) {
    auto c = [&](int k) { return static_cast<std::uint32_t>((kDac[i][k] * 255 + 31) / 63); };
    return c(0) << 16 | c(1) << 8 | c(2);
}

std::string ShotDir() {
    std::string dir = TempPath("shots");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> Listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
}

// How many frames a probe run presented, from its exit handler's line; 0 without one.
unsigned long FramesShown(const std::string &out) {
    unsigned long n = 0;
    const std::size_t at = out.rfind("exit handler after ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "exit handler after %lu", &n);
    return n;
}

// The input is done two frames after the last release (or when the script's last wait is);
// the shot is the first frame after that showing what the two before it showed, or the
// frame 10 s of the machine's clock on, or 700 frames on for a program that never waits for
// the display.
TEST(Headless, ShotWaitsForThePictureToSettle) {
    std::string dir = ShotDir();
    // a: press at 1, release at 2, done at 4; the text screen never changes.
    ProbeRun r = Probe("keys", "--headless -e a --shot '" + dir + "/a.bmp'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "probe started\nkey 1 1e\nkey 2 9e\nexit handler after 5 frames\n");
    std::string keys = WriteFile("wait.keys", "key a\nwait 10\n");
    r = Probe("keys", "--headless --keys '" + keys + "' --shot '" + dir + "/b.bmp'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "probe started\nkey 1 1e\nkey 2 9e\nexit handler after 14 frames\n");

    struct Case {
        const char *probe;
        unsigned long least, most;  // frames presented, the shot's included
        int still;                  // the frame whose pixel 0 the shot shows; 0: the last
    } cases[] = {
        {"moving GRAPHER_PROBE_STILL=30", 32, 32, 30},  // 30, 31 and 32 alike
        {"moving GRAPHER_PROBE_STILL=2", 5, 5, 2},
        {"moving", 4 + 700, 4 + 700, 0},  // the clock never moves
        // Two retraces of the 70 Hz display a frame: 10 s are 350 frames.
        {"moving GRAPHER_PROBE_RETRACES=2", 4 + 349, 4 + 351, 0},
    };
    for (const Case &c : cases) {
        const std::string path = dir + "/moving.bmp";
        std::remove(path.c_str());
        r = Probe(c.probe, "--headless -e a --shot '" + path + "'");
        EXPECT_EQ(r.status, 0) << c.probe << r.err;
        const unsigned long n = FramesShown(r.out);
        EXPECT_GE(n, c.least) << c.probe;
        EXPECT_LE(n, c.most) << c.probe;
        // The picture written is the frame presented last: pixel 0, the top row's first, is
        // stored in the last row of the file.
        const std::string b = Slurp(path);
        ASSERT_EQ(b.size(), 1078u + 64000u) << c.probe;
        const unsigned long shown = c.still ? static_cast<unsigned long>(c.still) : n;
        EXPECT_EQ(static_cast<unsigned char>(b[1078 + 199 * 320]), shown & 0xFF) << c.probe;
    }
}

TEST(Headless, BmpShotIsTheFramesIndexesAndTheDacTimesFour) {
    std::string dir = ShotDir();
    for (int scale : {1, 2}) {
        std::string path = dir + "/p" + std::to_string(scale) + ".BMP";
        ProbeRun r = Probe("pattern", "--headless -e '' --scale " + std::to_string(scale) +
                                          " --shot '" + path + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string b = Slurp(path);
        const std::uint32_t w = 320u * scale, h = 200u * scale;
        ASSERT_EQ(b.size(), 1078 + w * h);
        auto u32 = [&](std::size_t o) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o])) |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[o + 3])) << 24;
        };
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(u32(2), 1078 + w * h);
        EXPECT_EQ(u32(10), 1078u);
        EXPECT_EQ(u32(18), w);
        EXPECT_EQ(u32(22), h);
        EXPECT_EQ(u32(28) & 0xFFFF, 8u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 4 * i]), kDac[i][2] * 4) << i;
            EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 4 * i + 1]), kDac[i][1] * 4) << i;
            EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 4 * i + 2]), kDac[i][0] * 4) << i;
            EXPECT_EQ(b[54 + 4 * i + 3], 0) << i;
        }
        int wrong = 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                int got = static_cast<std::uint8_t>(b[1078 + (h - 1 - y) * w + x]);
                if (got != PatternIndex(static_cast<int>(x) / scale, static_cast<int>(y) / scale)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
}

TEST(Headless, PngShotIsTheRenderedFrameAtTheWindowsSize) {
    std::string dir = ShotDir();
    ProbeRun r = Probe("pattern", "--headless -e '' --shot '" + dir + "/p.png'");
    ASSERT_EQ(r.status, 0) << r.err;
    testpng::Image img;
    ASSERT_TRUE(testpng::Read(dir + "/p.png", &img));
    ASSERT_EQ(img.w, 320);
    ASSERT_EQ(img.h, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (img.At(x, y) != Dac8(PatternIndex(x, y))) ++wrong;
    EXPECT_EQ(wrong, 0);

    // 4:3 at scale 3, as the window shows it: 960 x 720.  Columns stay whole multiples;
    // rows away from the band's edge keep their colours, and the rows at the edge lie
    // between the two colours, as the window's filter leaves them.
    r = Probe("pattern", "--headless -e '' --scale 3 --aspect --shot '" + dir + "/a.png'");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(testpng::Read(dir + "/a.png", &img));
    ASSERT_EQ(img.w, 960);
    ASSERT_EQ(img.h, 720);
    const int edge = 180 * 720 / 200;  // 648
    wrong = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; x += 7) {
            std::uint32_t stripe = Dac8(PatternIndex(x / 3, 0)), band = Dac8(9), got = img.At(x, y);
            if (y < edge - 2) wrong += got != stripe;
            else if (y > edge + 2) wrong += got != band;
            else
                for (int sh : {16, 8, 0}) {
                    int g = (got >> sh) & 255, a = (stripe >> sh) & 255, b = (band >> sh) & 255;
                    wrong += g < std::min(a, b) || g > std::max(a, b);
                }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Headless, ShotRefusalsAndFailuresLeaveNothingBehind) {
    std::string dir = ShotDir();
    struct Case {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--headless -e a --shot '" + dir + "/x.gif'", 2,
         "grapher: --shot '" + dir + "/x.gif': the name must end in .png or .bmp\n"},
        {"--headless -e a --shot '" + dir + "/png'", 2, "grapher: --shot '" + dir + "/png': the name"},
        {"-e a --shot '" + dir + "/x.png'", 2, "grapher: --shot needs --headless"},
        {"--headless -e a --aspect --shot '" + dir + "/x.bmp'", 2, "grapher: --aspect cannot be used with a .bmp"},
        {"--headless -e a --shot=", 2, "grapher: option --shot needs a file name\n"},
        // Refused before anything runs: no 'probe started'.
        {"--headless -e 'a\xc3' --shot '" + dir + "/x.png'", 2,
         "grapher: -e text: character 0xC3 cannot be typed on a US keyboard\n"},
        // Failures once the frame is there: status 1 and one line.
        {"--headless -e a --shot '" + dir + "/missing/x.png'", 1,
         "grapher: cannot write shot '" + dir + "/missing/x.png': No such file or directory\n"},
    };
    for (const Case &c : cases) {
        ProbeRun r = Probe("keys", c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << c.args << "\ngot: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.args;
        }
        EXPECT_TRUE(Listing(dir).empty()) << c.args;
    }

    // Nothing but a regular file is replaced: a directory or a link of that name stays.
    std::filesystem::create_directory(dir + "/d.png");
    std::filesystem::create_symlink("elsewhere.png", dir + "/l.png");
    for (const char *name : {"d.png", "l.png"}) {
        ProbeRun r = Probe("keys", "--headless -e a --shot '" + dir + "/" + name + "'");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "grapher: shot '" + dir + "/" + name +
                             "' exists and is not a regular file; it is left alone\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/d.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/l.png"));
    EXPECT_EQ(Listing(dir).size(), 2u);

    // A regular file is replaced whole.
    std::ofstream(dir + "/old.bmp") << "old";
    ProbeRun r = Probe("keys", "--headless -e a --shot '" + dir + "/old.bmp'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(dir + "/old.bmp").size(), 1078u + 640 * 400);  // the text screen
    EXPECT_EQ(Listing(dir).size(), 3u);

    // A write that fails half way (a file-size limit) removes its temporary file.
    std::string out = TempPath("fsz.txt");
    std::string cmd = "cd '" + dir + "' && sh -c \"trap '' XFSZ; ulimit -f 16; GRAPHER_PROBE=keys exec '" +
                      std::string(GRAPHER_BIN_DIR) + "/host_probe' --headless -e a --shot big2.bmp\" "
                      "</dev/null >/dev/null 2>'" + out + "'";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
    EXPECT_EQ(Slurp(out), "grapher: cannot write shot 'big2.bmp': File too large\n");
    for (const std::string &n : Listing(dir)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    EXPECT_FALSE(std::filesystem::exists(dir + "/big2.bmp"));
}

TEST(Headless, HelpPrintsTheOptionsAndStartsNothing) {
    ProbeRun r = Probe("keys", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("probe started"), std::string::npos);
    EXPECT_EQ(r.out, host::Host_HelpText());  // the table's, whole
}

}  // namespace
