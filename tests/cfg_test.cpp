// cfg_test.cpp -- configuration scripts: line ends, comments, quotes, '=' splitting, TABs,
// the failing-line result, the part limit, and generated hostile files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expr/cfg.h"
#include "expr_fixture.h"

using namespace grapher;

namespace {

float hwidth = 0;
double pi = 0;
std::vector<std::string> g_echo;

word T_Echo(const word *a) {
    g_echo.push_back(W_ToText(a[0]));
    return W_Int(0);
}
FVEntry e_echo = {T_Echo, 1, 0, 0.0f, FV_TEXT_ARG1};

class CfgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        VR_New("hwidth", VR_FLOAT, &hwidth);
        VR_New("pi", VR_DOUBLE, &pi);
        Expr_AddFV("echo", &e_echo);
    }
    void SetUp() override {
        hwidth = -1;
        pi = -1;
        g_echo.clear();
        char tmpl[] = "/tmp/cfgtestXXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    int Run(const std::string &bytes) {
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        if (!f) return -99;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return Cfg_Exec(path_.c_str());
    }
    std::string path_;
};

struct Case {
    const char *what;
    std::string bytes;
    int result;
    float hwidth;  // -1: untouched
    double pi;
};

TEST_F(CfgTest, LineRules) {
    const Case cases[] = {
        {"all lines succeed", "1+1\r\nhwidth = 10 * 2\r\n", 0, 20, -1},
        {"lines 2 and 5 fail", "1\r\nnosuch\r\n2\r\nhwidth=3\r\n2#\r\n4\r\n", 5, 3, -1},
        {"x is no registry variable", "x = 1/2\r\n", 1, -1, -1},
        {"a single slash divides", "hwidth = 4/2\r\n", 0, 2, -1},
        {"a comment", "hwidth = 6 // six\r\n// only a comment\r\n", 0, 6, -1},
        {"TAB and leading blanks", "  pi\t= 3\r\n", 0, -1, 3},
        {"every '=' is dropped", "pi = 1 = 2\r\n", 0, -1, 12},
        {"last line without an end", "hwidth = 1\r\nhwidth = 9", 0, 9, -1},
        {"bare LF loses a byte", "hwidth = 7\nhwidth = 5\n", 2, 7, -1},
        {"bare CR loses a byte", "hwidth = 7\rhwidth = 5\r", 2, 7, -1},
        {"the name part is cut at its blank", "hwidth junk = 8\r\n", 0, 8, -1},
        {"an empty name fails", "= 8\r\n", 1, -1, -1},
        {"empty value after success is 0", "2+2\r\nhwidth =\r\n", 0, 0, -1},
        {"empty value after failure fails", "nosuch\r\nhwidth =\r\n", 2, -1, -1},
        {"a failed value is not assigned", "hwidth = 2#\r\n", 1, -1, -1},
        {"blank and empty lines are skipped", "\r\n   \r\n\t\r\nhwidth=4\r\n", 0, 4, -1},
        {"0xFF is a byte, not the end", "hwidth = 3\r\n\xFF\xFF\r\nhwidth = 4\r\n", 2, 4, -1},
        {"a slash before the end", "hwidth = 5\r\n4/", 0, 5, -1},
        {"a slash before the line end", "hwidth = 8/\r\nhwidth=2+$hwidth\r\n", 0, 2, -1},
        {"a slash before an '='", "pi /= 5\r\n", 0, -1, 5},
        {"NUL ends the text of a part", std::string("hwidth = 6") + '\0' + " junk\r\n", 0, 6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hwidth = -1;
        pi = -1;
        expr_error = 1;
        EXPECT_EQ(Run(c.bytes), c.result);
        EXPECT_EQ(hwidth, c.hwidth);
        EXPECT_EQ(pi, c.pi);
    }
}

TEST_F(CfgTest, QuotesKeepTheirEqualsButNotTheirComments) {
    EXPECT_EQ(Run("echo(\"a = b\") // greeting\r\n"), 0);
    ASSERT_EQ(g_echo.size(), 1u);
    EXPECT_EQ(g_echo[0], "a = b");
    // A comment starts even inside quotes, leaving the quote open: the line fails.
    g_echo.clear();
    EXPECT_EQ(Run("echo(\"a//b\")\r\necho(\"c\")\r\n"), 1);
    ASSERT_EQ(g_echo.size(), 1u);
    EXPECT_EQ(g_echo[0], "c");
    // The quote after a single '/' toggles too: here it closes the string, so the '='
    // after it splits the line, and the halves are no expression and no name.
    g_echo.clear();
    EXPECT_EQ(Run("echo(\"/\"=\"\")\r\n"), 1);
    EXPECT_TRUE(g_echo.empty());
}

TEST_F(CfgTest, MissingFileIsMinusOne) {
    EXPECT_EQ(Cfg_Exec("/nonexistent/dir/a.cfg"), -1);
    EXPECT_EQ(Cfg_Exec(nullptr), -1);
}

// Runs Cfg_Exec in a child process, so a runner that spins on a file it cannot read fails the
// test instead of hanging it.  prepare() runs in the child first and returns the path.  The
// child reports the result and hwidth; false when it did not finish within five seconds.
struct ChildRun {
    int result;
    float hwidth;
};
template <class Prepare>
bool RunInChild(Prepare prepare, ChildRun *out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        hwidth = 7;
        const std::string path = prepare();
        ChildRun r = {Cfg_Exec(path.c_str()), hwidth};
        _exit(write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    bool done = false;
    for (int i = 0; i < 500 && !done; ++i) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) done = true;
        else usleep(10000);
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const bool got = done && read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    return got;
}

void OnAlarm(int) {}

// A script that opens but cannot be read ends the run with -1, as one that cannot be opened,
// and the line the error cut short is not run.
TEST_F(CfgTest, AnUnreadableScriptIsMinusOne) {
    ChildRun r = {};
    // A directory: the door refuses it at the open (a plain fopen of one would succeed and
    // its first read fail with EISDIR, which the pipe below covers).
    const std::string dir = path_ + ".d";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    EXPECT_TRUE(RunInChild([&] { return dir; }, &r)) << "the runner did not stop";
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.hwidth, 7.0f);
    rmdir(dir.c_str());

    // A pipe that holds the start of "hwidth = 100" and then fails: a signal interrupts the
    // wait for the rest, which the file reports as a read error.  The cut line must not
    // become "hwidth = 1"; the complete line before it has run.
    r = {};
    EXPECT_TRUE(RunInChild(
        [] {
            int p[2];
            if (pipe(p) != 0) _exit(2);
            const char text[] = "hwidth = 3\r\nhwidth = 1";
            if (write(p[1], text, sizeof text - 1) != static_cast<ssize_t>(sizeof text - 1)) _exit(2);
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = OnAlarm;  // no SA_RESTART: the blocked read fails with EINTR
            sigaction(SIGALRM, &sa, nullptr);
            itimerval t = {{0, 100000}, {0, 100000}};
            setitimer(ITIMER_REAL, &t, nullptr);
            return "/proc/self/fd/" + std::to_string(p[0]);
        },
        &r))
        << "the runner did not stop";
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.hwidth, 3.0f);
}

// A part holds 1023 characters.  One more fails the line, and the rest of that line is read
// and dropped, so the next line is read whole.
TEST_F(CfgTest, PartsHold1023Characters) {
    struct P {
        std::string line;
        int result;
    } cases[] = {
        {std::string(1020, ' ') + "1+2", 0},
        {std::string(1021, ' ') + "1+2", 1},
        {"hwidth =" + std::string(1020, ' ') + "1+2", 0},
        {"hwidth =" + std::string(1021, ' ') + "1+2", 1},
        {std::string(5000, 'q'), 1},
    };
    for (const P &c : cases) {
        SCOPED_TRACE(c.line.size());
        hwidth = -1;
        EXPECT_EQ(Run(c.line + "\r\nhwidth = 9\r\n"), c.result);
        EXPECT_EQ(hwidth, 9.0f);
    }
}

std::string GenerateScript(std::mt19937 &rng) {
    static const char *const pieces[] = {
        "hwidth", "pi", "=", "==", " = ", "//", "/", "\"", "echo(\"", "echo(", ")", "(", "1", "2.5", "+",
        "x", "$pi", "\r\n", "\n", "\r", "\t", " ", "sin(", "nosuch", ",", "#", "\\",
    };
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof pieces / sizeof *pieces) - 1);
    std::string s;
    const std::size_t target = rng() % 2500;
    switch (rng() % 5) {
    case 0:  // a long line
        s.assign(300 + rng() % 1500, static_cast<char>('a' + rng() % 26));
        break;
    case 1:  // an open quote
        s = "echo(\"";
        break;
    default:
        break;
    }
    while (s.size() < target) {
        if (rng() % 6 == 0) s += static_cast<char>(rng() % 256);
        else s += pieces[pick(rng)];
    }
    return s;
}

TEST_F(CfgTest, GeneratedHostileFilesNeverBreakTheRunner) {
    std::mt19937 rng(9001u);
    for (int n = 0; n < 2000; ++n) {
        std::string bytes = GenerateScript(rng);
        // Every line end is at least one byte, so a failing line number is within them.
        std::size_t ends = 1;
        for (char c : bytes)
            if (c == '\r' || c == '\n') ++ends;
        int r = Run(bytes);
        ASSERT_GE(r, 0);
        ASSERT_LE(static_cast<std::size_t>(r), ends);
        for (const std::string &t : g_echo) ASSERT_LT(t.size(), static_cast<std::size_t>(EXPR_STRBUF));
        g_echo.clear();
    }
}

}  // namespace
