// host_headless_test.cpp -- the real host entry, headless, around the probe program: frame
// caps end through the exit handler with 124, key scripts arrive on their frames as set-1
// bytes, and bad options or scripts end with 2 before the program starts.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

// Runs the probe with the given host arguments (already quoted for the shell).
ProbeRun Probe(const std::string &mode, const std::string &args) {
    std::string out = TempPath("out.txt"), err = TempPath("err.txt");
    std::string cmd = "GRAPHER_PROBE=" + mode + " '" + GRAPHER_BIN_DIR + "/host_probe' " + args +
                      " >'" + out + "' 2>'" + err + "' </dev/null";
    ProbeRun r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

TEST(Headless, FrameCapEndsThroughTheExitHandlerWith124) {
    struct Case {
        std::string args;
        std::string lastLine;
    } cases[] = {
        {"--headless --max-frames 1", "exit handler after 1 frames\n"},
        {"--headless --max-frames 10", "exit handler after 10 frames\n"},
        {"--headless", "exit handler after 100000 frames\n"},
        {"--max-frames=25 --headless", "exit handler after 25 frames\n"},
    };
    for (const Case &c : cases) {
        ProbeRun r = Probe("keys", c.args);
        EXPECT_EQ(r.status, 124) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "probe started\n" + c.lastLine) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
    // An exit handler that presents frames past the cap runs once, to its end.
    ProbeRun r = Probe("keys GRAPHER_PROBE_EXIT_PRESENTS=1", "--headless --max-frames 3");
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

TEST(Headless, HelpPrintsTheOptionsAndStartsNothing) {
    ProbeRun r = Probe("keys", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("probe started"), std::string::npos);
    for (const char *o : {"--headless", "--keys FILE", "--max-frames N", "--scale N", "--aspect",
                          "--fullscreen"})
        EXPECT_NE(r.out.find(o), std::string::npos) << o;
}

}  // namespace
