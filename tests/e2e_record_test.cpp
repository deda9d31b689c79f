// e2e_record_test.cpp -- the real grapher binary recording headless runs: --record's GIF
// (the same file for the same input, one frame per change, its last frame the --shot of
// the run, its time the run's virtual time, a mode change, a lost write) and --record-keys'
// key script, which replays the run to the same end and the same screenshot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif_fixture.h"
#include "png_fixture.h"

namespace fs = std::filesystem;

namespace {

// Reads the file's bytes as they are. A file that cannot be opened gives an empty string, the same
// as an empty one, so a test that depends on the file existing has to check that separately.
std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A fresh directory holding the run directory's c.cf, a.cfg and a2.cfg.
struct Dir {
    // Stays empty when mkdtemp fails, and the destructor tests for that before it removes
    // anything.
    fs::path path;
    Dir() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array, and path
        // takes its copy before the array goes out of scope.
        char tmpl[] = "/tmp/grapher-record-XXXXXX";
        const char *d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        if (!d) return;
        path = d;
        for (const char *f : {"c.cf", "a.cfg", "a2.cfg"})
            fs::copy_file(fs::path(GRAPHER_RUN_DIR) / f, path / f);
    }
    ~Dir() {
        if (!path.empty()) fs::remove_all(path);
    }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // following run opens it.
    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
    // Matches the prefix as the program spells it. Directory order is unspecified, so the paths
    // are sorted to give a stable result.
    std::vector<fs::path> Screenshots() const {
        std::vector<fs::path> out;
        for (const auto &e : fs::directory_iterator(path))
            if (e.path().filename().string().rfind("screenshoot(", 0) == 0) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

struct GRun {
    // Stays distinct from exit codes, which are 0 to 255: -1 means that the run did not exit
    // normally.
    int status = -1;
    std::string out, err;
};

// Runs grapher through the shell from inside dir, so relative names in args land there, while its
// output goes to files beside dir and is deleted once read. args is pasted in unquoted: the caller
// quotes for the shell, and '' passes an empty argument. Standard input is /dev/null, so the keys
// must come from args.
GRun Grapher(const Dir &dir, const std::string &args) {
    const std::string out = dir.path.string() + ".out", err = dir.path.string() + ".err";
    const std::string cmd = "cd '" + dir.path.string() +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY '" GRAPHER_BIN_DIR
                            "/grapher' " +
                            args + " >'" + out + "' 2>'" + err + "' </dev/null";
    GRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Formats hundredths of a second as the program's report does: 427 gives "4.27 s" and 5 gives
// "0.05 s", where %02d keeps the zero.
std::string Seconds(int centis) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d s", centis / 100, centis % 100);
    return buf;
}

TEST(E2ERecord, TheSameInputGivesTheSameGifWhoseLastFrameIsTheShot) {
    Dir a, b;
    // Both runs use the same relative names in separate directories, so neither can see or
    // overwrite the other's files.
    const std::string args = "--headless -e 'sin(x)*x' --record t.gif --shot t.png";
    const GRun ra = Grapher(a, args), rb = Grapher(b, args);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const std::string gif = Slurp(a / "t.gif");
    ASSERT_FALSE(gif.empty());
    EXPECT_TRUE(gif == Slurp(b / "t.gif")) << "two runs of the same input recorded different files";

    const testgif::Gif g = testgif::Decode(a / "t.gif");
    ASSERT_TRUE(g.ok);
    // Nine is the opening frame plus one for each of the eight characters of sin(x)*x.
    ASSERT_GE(g.frames.size(), 9u)
        << "typing eight characters changes the picture at least eight times";
    EXPECT_EQ(g.w, 320);
    EXPECT_EQ(g.h, 200);
    EXPECT_EQ(g.frames[0].desc.Width, 320);
    EXPECT_EQ(g.frames[0].desc.Height, 200);
    // picture is the full image once a frame is applied, and desc is the rectangle that the frame
    // stores. A later frame must therefore change something and store less than the whole screen.
    for (std::size_t i = 1; i < g.frames.size(); ++i) {
        EXPECT_FALSE(g.frames[i].picture == g.frames[i - 1].picture)
            << "frame " << i << " changes nothing";
        EXPECT_LT(g.frames[i].desc.Width * g.frames[i].desc.Height, 320 * 200)
            << "frame " << i << " is whole";
    }
    testpng::Image shot;
    ASSERT_TRUE(testpng::Read(a / "t.png", &shot));
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 200);
    EXPECT_TRUE(g.frames.back().picture == shot.rgb) << "the last frame is not the shot";
    // Compared whole, so a successful run may print nothing else on standard error.
    EXPECT_EQ(ra.err, "grapher: recorded 't.gif': " + std::to_string(g.frames.size()) +
                          " frames, " + Seconds(g.Total()) + "\n");

    // Its time is the run's: the frames it lasted (the key recording counts them) at the
    // display's 70 Hz of virtual time, to a hundredth.
    Dir c;
    const GRun rc = Grapher(c, args + " --record-keys k.keys");
    ASSERT_EQ(rc.status, 0) << rc.err;
    const std::size_t at = rc.err.find(" frames recorded to 'k.keys'");
    ASSERT_NE(at, std::string::npos) << rc.err;
    // The count is the word before " frames recorded": at is the blank after the number, and the
    // search back from at - 1 finds the blank before it. With no such blank, npos + 1 wraps to 0,
    // the start of the text.
    const std::size_t from = rc.err.rfind(' ', at - 1) + 1;
    const int frames = std::stoi(rc.err.substr(from, at - from));
    EXPECT_GE(frames, 16);
    EXPECT_TRUE(Slurp(c / "t.gif") == gif) << "--record-keys changed what was recorded";
    // N frames span N - 1 intervals: 71 frames would be 70 / 70.0 * 100 = 100 hundredths.
    EXPECT_NEAR(g.Total(), (frames - 1) / 70.0 * 100, 1.0) << frames << " frames";
}

// A run held at the frame cap shows frames 1 to N at the display's 70 Hz of virtual time, and
// the recording holds all of that time, to a hundredth.
TEST(E2ERecord, ItsTimeIsTheRunsVirtualTime) {
    Dir d;
    // The wait of 400 frames outlasts the cap of 300, so the cap ends the run and not the script,
    // which gives status 124.
    d.Write("long.keys", "type cos(x)\nwait 400\n");
    const GRun r = Grapher(d, "--headless --keys long.keys --max-frames 300 --record t.gif");
    ASSERT_EQ(r.status, 124) << r.err;
    const testgif::Gif g = testgif::Decode(d / "t.gif");
    ASSERT_TRUE(g.ok) << r.err;
    // 299 intervals come to 427.14 hundredths, so a total of 427 or 428 passes and 426 does not.
    EXPECT_NEAR(g.Total(), 299 / 70.0 * 100, 1.0);
    EXPECT_NE(r.err.find("grapher: recorded 't.gif': "), std::string::npos) << r.err;
}

// A signal ends the run through its exit path, and the recording is written on the way.
TEST(E2ERecord, ASignalEndsTheRunAndTheRecordingIsWritten) {
    Dir d;
    // The wait and the frame cap are both far too long to be reached in the second before the
    // signal.
    d.Write("long.keys", "type tan(x)\nwait 100000000\n");
    // Grapher() returns after the run has ended, too late to signal it, so the shell starts this
    // one in the background. The braces keep the cd out of the background job, $! is then the
    // process to signal, and wait hands its status on as the shell's own. The files out and err
    // lie inside the directory and go with it.
    const std::string cmd = "cd '" + d.path.string() +
                            "' && { env -u DISPLAY '" GRAPHER_BIN_DIR
                            "/grapher' --headless --keys long.keys --max-frames 1000000000 "
                            "--record t.gif --record-keys t.keys >out 2>err </dev/null & "
                            "sleep 1; kill -TERM $!; wait $!; }";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    // The shell also reports 143 for a process that TERM kills outright, so the status alone does
    // not show an orderly end; the decoded GIF and the reports below do.
    EXPECT_EQ(WEXITSTATUS(st), 128 + 15) << Slurp(d.path / "err");
    const testgif::Gif g = testgif::Decode(d / "t.gif");
    ASSERT_TRUE(g.ok) << Slurp(d.path / "err");
    EXPECT_GE(g.frames.size(), 7u);
    const std::string keys = Slurp(d.path / "t.keys");
    // The script's single type line is recorded as separate presses and releases, here the start
    // of tan(x).
    EXPECT_NE(keys.find("down t\nup t\ndown a\n"), std::string::npos) << keys;
    const std::string err = Slurp(d.path / "err");
    EXPECT_NE(err.find("grapher: recorded 't.gif': "), std::string::npos) << err;
    EXPECT_NE(err.find("recorded to 't.keys'"), std::string::npos) << err;
}

TEST(E2ERecord, TheProgramMayEndItFirstAndAModeChangeStopsIt) {
    Dir d;
    const GRun e = Grapher(d, "--headless -e 'exit(3)' --record e.gif");
    EXPECT_EQ(e.status, 3) << e.err;
    const testgif::Gif ge = testgif::Decode(d / "e.gif");
    ASSERT_TRUE(ge.ok) << e.err;
    EXPECT_GE(ge.frames.size(), 2u);

    const GRun m = Grapher(d, "--headless -e 'setvidmode(1)' --record m.gif");
    EXPECT_EQ(m.status, 0) << m.err;
    // rfind from position 0 matches at the start or not at all, so the stop notice must come first
    // and the report right after it. The frame count and time that follow are left open.
    EXPECT_EQ(
        m.err.rfind("grapher: the recording stopped at a change to a 640x400 frame (the GIF keeps "
                    "320x200); the run goes on\ngrapher: recorded 'm.gif': ",
                    0),
        0u)
        << m.err;
    const testgif::Gif gm = testgif::Decode(d / "m.gif");
    ASSERT_TRUE(gm.ok);
    EXPECT_EQ(gm.w, 320);
    EXPECT_EQ(gm.h, 200);
}

TEST(E2ERecord, ABadNameIsRefusedAndALostWriteLeavesTheStatus) {
    Dir d;
    // Two kinds of failure: a bad option is refused with status 2, while a file that cannot be
    // created leaves the program's own status, 0 or the 4 of exit(4).
    struct Case {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--headless -e 'sin(x)' --record t.png", 2,
         "grapher: --record 't.png': the name must end in .gif\n"},
        {"--headless -e 'sin(x)' --record ''", 2, "grapher: option --record needs a file name\n"},
        {"--headless -e 'sin(x)' --record-keys ''", 2,
         "grapher: option --record-keys needs a file name\n"},
        {"--headless -e 'sin(x)' --record nodir/t.gif", 0,
         "grapher: the recording is lost: cannot create nodir/t.gif: No such file or directory\n"},
        {"--headless -e 'exit(4)' --record-keys nodir/t.keys", 4,
         "grapher: the key recording is lost: cannot create nodir/t.keys: No such file or "
         "directory\n"},
        {"--headless -e 'sin(x)' --record T.GIF", 0, ""},
    };
    for (const Case &c : cases) {
        const GRun r = Grapher(d, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // An empty err means the message is not compared: the successful run prints a report with
        // its frame count and time.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args;
        }
    }
    EXPECT_FALSE(fs::exists(d.path / "nodir"));
    // The extension is accepted in upper case too.
    EXPECT_TRUE(testgif::Decode(d / "T.GIF").ok);
}

// A session's keys written down replay it: the same end, the same screenshot, and, recorded
// again, the same script.
TEST(E2ERecord, RecordedKeysReplayTheRun) {
    Dir first, second;
    // Enter brings the line back, so Esc empties it before exit(5) is typed.
    first.Write("in.keys",
                "type sin(x)*x\nkey enter\nwait 3\ndown rshift\nkey f12\nup rshift\nwait 5\n"
                "key esc\ntype exit(5)\n");
    const GRun r1 = Grapher(first, "--headless --keys in.keys --record-keys s.keys");
    ASSERT_EQ(r1.status, 5) << r1.err;
    const std::string keys = Slurp(first / "s.keys");
    // The '(' of sin( is typed as shift and 9, recorded as a pair joined by "and". The replay
    // depends on such pairs surviving.
    ASSERT_NE(keys.find("down lshift\nand down 9\n"), std::string::npos) << keys;
    second.Write("s.keys", keys);
    const GRun r2 = Grapher(second, "--headless --keys s.keys --record-keys again.keys");
    ASSERT_EQ(r2.status, 5) << r2.err;
    EXPECT_EQ(Slurp(second / "again.keys"), keys);
    EXPECT_EQ(r2.out, r1.out);  // the exit report
    // The screenshots are compared by content and not by name, and each directory must hold
    // exactly one, so a replay that lost or repeated F12 fails here.
    const std::vector<fs::path> a = first.Screenshots(), b = second.Screenshots();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(Slurp(a[0]) == Slurp(b[0])) << "the replay's F12 screenshot differs";
}

}  // namespace
