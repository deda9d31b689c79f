// e2e_oneliner_test.cpp -- the real grapher binary driven from its command line: -e texts,
// --shot pictures (the BMP as F12 writes it, the PNG as the window shows it), --version,
// and headless input from standard input or nowhere.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "png_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A fresh directory; with files, the run directory's c.cf, a.cfg and a2.cfg copied in.
struct Dir {
    fs::path path;
    explicit Dir(bool files = true) {
        char tmpl[] = "/tmp/grapher-oneliner-XXXXXX";
        const char *d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        if (d) path = d;
        if (d && files)
            for (const char *f : {"c.cf", "a.cfg", "a2.cfg"}) fs::copy_file(fs::path(GRAPHER_RUN_DIR) / f, path / f);
    }
    ~Dir() {
        if (!path.empty()) fs::remove_all(path);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto &e : fs::directory_iterator(path)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    }
};

struct GRun {
    int status = -1;
    std::string out, err;
};

// grapher ARGS in dir, outside the directory's listing (output goes to files beside it).
// input: a shell redirection or "cmd |" for standard input.
GRun Grapher(const Dir &dir, const std::string &args, const std::string &input = "</dev/null") {
    const std::string out = dir.path.string() + ".out", err = dir.path.string() + ".err";
    const bool pipe = !input.empty() && input.back() == '|';
    const std::string cmd = "cd '" + dir.path.string() + "' && " + (pipe ? input + " " : "") +
                            "env -u DISPLAY -u WAYLAND_DISPLAY '" GRAPHER_BIN_DIR "/grapher' " + args +
                            " >'" + out + "' 2>'" + err + "' " + (pipe ? "" : input);
    GRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

using Bmp = testbmp::Picture;
using testbmp::U32;

bool ReadBmp(const std::string &b, Bmp *s) { return testbmp::Read(b, s); }

std::string Identify(const fs::path &p) {
    const std::string cmd = "identify -format '%m %w %h %z %r' '" + p.string() + "' 2>&1";
    std::string text;
    if (std::FILE *f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        pclose(f);
    }
    return text;
}

// The console panel with one line is the top 28 rows; the plot is below it.
constexpr int kPlotTop = 28;

TEST(OneLiner, BmpAndPngShotsOfTheSameTextAgree) {
    Dir dir;
    GRun b = Grapher(dir, "--headless -e 'sin(x)*x' --shot a.bmp");
    GRun p = Grapher(dir, "--headless -e 'sin(x)*x' --shot a.png");
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(b.err, "");
    EXPECT_FALSE(b.out.empty());  // the exit handler's report: the program ended normally
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bmp", "a.cfg", "a.png", "a2.cfg", "c.cf"}));

    if (std::system("command -v identify >/dev/null 2>&1") == 0) {
        // An 8-bit palettised 320 x 200 file to an outside reader.
        const std::string id = Identify(dir.path / "a.bmp");
        EXPECT_EQ(id.rfind("BMP", 0), 0u) << id;
        EXPECT_NE(id.find(" 320 200 8 PseudoClass"), std::string::npos) << id;
    }
    Bmp bmp;
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "a.bmp"), &bmp));
    testpng::Image png;
    ASSERT_TRUE(testpng::Read((dir.path / "a.png").string(), &png));
    ASSERT_EQ(bmp.w, 320);
    ASSERT_EQ(bmp.h, 200);
    ASSERT_EQ(png.w, 320);
    ASSERT_EQ(png.h, 200);
    int wrong = 0, curve = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t *c = bmp.pal[bmp.index[static_cast<std::size_t>(y) * 320 + x]];
            std::uint32_t want = 0;
            for (int k = 0; k < 3; ++k) want = want << 8 | static_cast<std::uint32_t>((c[k] / 4 * 255 + 31) / 63);
            wrong += png.At(x, y) != want;
            curve += y >= kPlotTop && want == 0;  // black: the curve and the axes
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(curve, 400);
}

TEST(OneLiner, ShotIsWhatF12WritesOfTheSameFrame) {
    // F12 as the script's last key: its screenshot is the frame after the press, the shot
    // two frames after the release; the plot below the console is the same, and so are the
    // header and the palette.
    Dir dir;
    std::ofstream(dir.path / "f12.keys") << "key f12\n";
    GRun r = Grapher(dir, "--headless -e 'sin(x)*x' --keys f12.keys --shot s.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string f12;
    for (const std::string &n : dir.Names())
        if (n.rfind("screenshoot(", 0) == 0) f12 = Slurp(dir.path / n);
    const std::string shot = Slurp(dir.path / "s.bmp");
    ASSERT_EQ(f12.size(), 65078u);
    ASSERT_EQ(shot.size(), f12.size());
    EXPECT_EQ(shot.substr(0, 1078), f12.substr(0, 1078));
    // Rows are stored bottom first: the plot's rows are the file's first 200 - 28.
    EXPECT_EQ(shot.substr(1078, 320 * (200 - kPlotTop)), f12.substr(1078, 320 * (200 - kPlotTop)));
}

TEST(OneLiner, SeveralTextsRunEachButTheLast) {
    // shw(10) runs (Enter), its recalled line is cleared (Esc), then sin(x)*x is plotted:
    // the same plot as the one line that zooms and draws at once, unlike the plain curve.
    Dir dir;
    ASSERT_EQ(Grapher(dir, "--headless -e 'shw(10)' --type 'sin(x)*x' --shot two.bmp").status, 0);
    ASSERT_EQ(Grapher(dir, "--headless -e 'shw(10)+sin(x)*x' --shot one.bmp").status, 0);
    ASSERT_EQ(Grapher(dir, "--headless -e 'sin(x)*x' --shot plain.bmp").status, 0);
    Bmp two, one, plain;
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "two.bmp"), &two));
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "one.bmp"), &one));
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "plain.bmp"), &plain));
    auto plot = [](const Bmp &b) { return std::vector<std::uint8_t>(b.index.begin() + 320 * kPlotTop, b.index.end()); };
    EXPECT_TRUE(plot(two) == plot(one));
    EXPECT_FALSE(plot(two) == plot(plain));
}

TEST(OneLiner, ScaleAndAspectGiveTheWindowsSize) {
    Dir dir;
    struct Case {
        std::string args, file;
        int w, h;
    } cases[] = {
        {"--scale 3 --aspect", "a.png", 960, 720},  // 320 x 240 at 3, as the window is
        {"--scale 2", "b.png", 640, 400},
        {"--aspect", "c.png", 320, 240},
        {"--scale 3", "d.bmp", 960, 600},
    };
    for (const Case &c : cases) {
        GRun r = Grapher(dir, "--headless -e 'sin(x)' " + c.args + " --shot " + c.file);
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        int w = 0, h = 0;
        if (c.file.back() == 'g') {
            testpng::Image img;
            ASSERT_TRUE(testpng::Read((dir.path / c.file).string(), &img));
            w = img.w;
            h = img.h;
        } else {
            Bmp b;
            ASSERT_TRUE(ReadBmp(Slurp(dir.path / c.file), &b));
            w = b.w;
            h = b.h;
        }
        EXPECT_EQ(w, c.w) << c.args;
        EXPECT_EQ(h, c.h) << c.args;
    }
}

TEST(OneLiner, NoFileWhenRefusedOrWhenTheProgramEndsFirst) {
    Dir dir;
    const std::vector<std::string> before = dir.Names();
    struct Case {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--headless -e 'sin(x)' --shot a.gif", 2, "grapher: --shot 'a.gif': the name must end in .png or .bmp\n"},
        {"--headless -e 'exit(4)' --shot x.png", 4, ""},
        {"--headless -e 'exit(4)' --shot x.bmp", 4, ""},
        {"-e 'sin(x)' --shot x.png", 2, "grapher: --shot needs --headless (in the window F12 writes a screenshot)\n"},
        {"--headless -e 'sin(x)\xc2\xb2'", 2,
         "grapher: -e text: character '\xc2\xb2' (U+00B2) cannot be typed on a US keyboard\n"},
        {"--headless -e 'sin(x)' --shot nodir/x.png", 1,
         "grapher: cannot write shot 'nodir/x.png': No such file or directory\n"},
        {"--headless -e 'sin(x)~1' --shot x.png", 2,
         "grapher: -e text: character '~' is the console key: a text may only end with ~ (to "
         "close the console)\n"},
        {"--headless -e 'shw(10)~' -e 'sin(x)' --shot x.png", 2,
         "grapher: -e text 1: character '~' is the console key: only the last text may end "
         "with ~ (to close the console)\n"},
        {"--headless --type '`' --shot x.png", 2,
         "grapher: -e text: character '`' is the console key: a text may only end with ~ (to "
         "close the console)\n"},
    };
    for (const Case &c : cases) {
        GRun r = Grapher(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.args;  // refused before the program ran
        }
        EXPECT_EQ(dir.Names(), before) << c.args;
    }
}

// The edit line holds 63 characters: a text of 63 runs, a longer one is refused before
// anything runs, where it used to be cut without a word (65 characters of exit(0+...+7)
// ran to the frame cap, a longer curve plotted only its start).
TEST(OneLiner, TextsLongerThanTheEditLineAreRefused) {
    Dir dir;
    const std::vector<std::string> before = dir.Names();
    auto sum = [](int terms) {
        std::string t = "exit(";
        for (int i = 0; i < terms; ++i) t += "0+";
        return t + "7)";
    };
    ASSERT_EQ(sum(28).size(), 63u);
    ASSERT_EQ(sum(29).size(), 65u);
    GRun fits = Grapher(dir, "--headless -e '" + sum(28) + "'");
    EXPECT_EQ(fits.status, 7) << fits.err;
    std::string curve = "sin(x)*x+00";
    while (curve.size() < 63) curve += "+0";  // 63 characters, the curve sin(x)*x
    ASSERT_EQ(curve.size(), 63u);
    struct Case {
        std::string text;
        std::string err;
    } cases[] = {
        {sum(29), "grapher: -e text: 65 characters, more than the 63 the edit line holds\n"},
        {curve + "+0~", "grapher: -e text: 65 characters, more than the 63 the edit line holds\n"},
        {std::string(299, '1'),
         "grapher: -e text: 299 characters, more than the 63 the edit line holds\n"},
    };
    for (const Case &c : cases) {
        GRun r = Grapher(dir, "--headless -e '" + c.text + "' --shot long.png");
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        EXPECT_EQ(r.out, "") << "refused before the program ran";
        EXPECT_EQ(dir.Names(), before) << c.text;
    }
    // The longest text is typed whole: its curve is the short one's.
    ASSERT_EQ(Grapher(dir, "--headless -e '" + curve + "' --shot long.bmp").status, 0);
    ASSERT_EQ(Grapher(dir, "--headless -e 'sin(x)*x' --shot short.bmp").status, 0);
    Bmp longer, shorter;
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "long.bmp"), &longer));
    ASSERT_TRUE(ReadBmp(Slurp(dir.path / "short.bmp"), &shorter));
    auto plot = [](const Bmp &b) {
        return std::vector<std::uint8_t>(b.index.begin() + 320 * kPlotTop, b.index.end());
    };
    EXPECT_TRUE(plot(longer) == plot(shorter));
}

// A ~ ending the text closes the console last, and the shot waits for it to slide away:
// the picture is the one a run that closes the console and waits a second gives, with no
// console in its top rows.
TEST(OneLiner, AClosingTildeGivesThePlotWithoutTheConsole) {
    Dir dir;
    std::ofstream(dir.path / "closed.keys") << "type sin(x)*x\nkey ~\nwait 70\n";
    GRun a = Grapher(dir, "--headless -e 'sin(x)*x~' --shot clean.png");
    GRun b = Grapher(dir, "--headless --keys closed.keys --shot waited.png");
    GRun c = Grapher(dir, "--headless -e 'sin(x)*x' --shot open.png");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    testpng::Image clean, waited, open;
    ASSERT_TRUE(testpng::Read((dir.path / "clean.png").string(), &clean));
    ASSERT_TRUE(testpng::Read((dir.path / "waited.png").string(), &waited));
    ASSERT_TRUE(testpng::Read((dir.path / "open.png").string(), &open));
    ASSERT_EQ(clean.w, 320);
    ASSERT_EQ(clean.h, 200);
    ASSERT_EQ(waited.w, 320);
    ASSERT_EQ(waited.h, 200);
    int differ = 0, topDiffersFromOpen = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            differ += clean.At(x, y) != waited.At(x, y);
            if (y < kPlotTop) topDiffersFromOpen += clean.At(x, y) != open.At(x, y);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(topDiffersFromOpen, 320) << "the open console's panel is gone from the top rows";
    // Below the panel the plot is the same as with the console open.
    int plotDiffers = 0;
    for (int y = kPlotTop; y < 200; ++y)
        for (int x = 0; x < 320; ++x) plotDiffers += clean.At(x, y) != open.At(x, y);
    EXPECT_EQ(plotDiffers, 0);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.cfg", "a2.cfg", "c.cf", "clean.png",
                                                     "closed.keys", "open.png", "waited.png"}));
}

TEST(OneLiner, VersionInAnEmptyDirectoryCreatesNothing) {
    Dir dir(false);
    GRun r = Grapher(dir, "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("grapher 1.", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.Names().empty());
}

TEST(OneLiner, HeadlessReadsItsScriptFromStandardInputOrRefuses) {
    Dir dir;
    std::ofstream(dir.path.string() + ".keys") << "type exit(5)\n";
    const std::string keys = "'" + dir.path.string() + ".keys'";
    EXPECT_EQ(Grapher(dir, "--headless", "<" + keys).status, 5);
    EXPECT_EQ(Grapher(dir, "--headless", "cat " + keys + " |").status, 5);
    fs::remove(dir.path.string() + ".keys");

    const std::string line =
        "grapher: --headless needs input: --keys FILE, -e TEXT, or a key script on standard "
        "input (a pipe or a file)\n";
    GRun r = Grapher(dir, "--headless", "</dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);

    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    const std::string out = dir.path.string() + ".pty";
    const std::string cmd = "cd '" + dir.path.string() + "' && script -qec \"'" GRAPHER_BIN_DIR
                            "/grapher' --headless\" /dev/null </dev/null >'" + out + "' 2>&1";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    const std::string text = Slurp(out);
    fs::remove(out);
    EXPECT_NE(text.find("grapher: --headless needs input"), std::string::npos) << text;
}

}  // namespace
