// host_entry_test.cpp -- the real grapher executable's host side: what happens before the
// program starts (bad options, bad scripts, no display, --help) and the headless frame cap
// ending through the program's exit handler with its report.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct EntryRun {
    int status = -1;
    std::string out, err;
};

std::string Temp(const std::string &name) {
    return testing::TempDir() + "host_entry_" + std::to_string(getpid()) + "_" + name;
}

std::string Slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs grapher in the run directory (beside c.cf) with DISPLAY unset; env: extra settings.
EntryRun Grapher(const std::string &args, const std::string &env = "") {
    std::string out = Temp("out"), err = Temp("err");
    std::string cmd = "cd '" GRAPHER_RUN_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY " + env +
                      " '" GRAPHER_BIN_DIR "/grapher' " + args + " >'" + out + "' 2>'" + err +
                      "' </dev/null";
    EntryRun r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

TEST(HostEntry, RefusalsBeforeTheProgramStartsPrintNoReport) {
    std::string bad = Temp("bad.keys");
    std::ofstream(bad) << "type ok\nkey enter\nhold a\n";
    struct Case {
        std::string args, env, err;
    } cases[] = {
        {"--frobnicate", "", "grapher: unknown option '--frobnicate' (see --help)\n"},
        {"--headless --max-frames ten", "", "grapher: bad value 'ten' for --max-frames"},
        {"--headless --keys '" + bad + "'", "",
         "grapher: " + bad + ": line 3: unknown step 'hold'"},
        {"", "", "grapher: cannot open a window: no display (DISPLAY is not set); try --headless\n"},
        {"--scale 2", "SDL_VIDEODRIVER=x11", "grapher: cannot open a window"},
    };
    for (const Case &c : cases) {
        EntryRun r = Grapher(c.args, c.env);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;  // no report: the program never ran
        EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << c.args << "\ngot: " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST(HostEntry, HelpAndTheHeadlessFrameCap) {
    EntryRun help = Grapher("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--max-frames N"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    // An answer that cannot be written is a failure, said on standard error, as the tools do.
    for (const char *ask : {"--help", "--version", "-h"}) {
        std::string cmd = "env -u DISPLAY '" GRAPHER_BIN_DIR "/grapher' " + std::string(ask) +
                          " >/dev/full 2>'" + Temp("full.err") + "'";
        int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << ask << ": " << rc;
        EXPECT_EQ(Slurp(Temp("full.err")),
                  "grapher: cannot write to standard output: No space left on device\n")
            << ask;
    }

    std::string none = Temp("empty.keys");
    std::ofstream(none) << "";
    EntryRun r = Grapher("--headless --max-frames 10 --keys '" + none + "'");
    EXPECT_EQ(r.status, 124) << r.err;
    // The exit handler's report: two numbers, the second hexadecimal, no line break.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+,[0-9a-f]+"))) << r.out;
}

}  // namespace
