// e2e_headless_test.cpp -- the real grapher binary run headless on key scripts, in a fresh
// directory holding the built c.cf, a.cfg and a2.cfg: exit statuses, the exit report, and
// what its F12 screenshots show (console text read back glyph by glyph).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "fresh_globals.h"
#include "gfx/text8x8.h"

namespace fs = std::filesystem;

namespace {

using Shot = testbmp::Picture;
using testbmp::U32;

constexpr std::uint32_t kBlack = 0x000000, kGrey = 0x808080, kDark = 0x202020, kWhite = 0xFCFCFC;

bool ReadShot(const fs::path &p, Shot *s) {
    std::ifstream f(p, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return testbmp::Read(b, s);
}

// Console text in the colour nearest white, read cell by cell against the 8x8 font:
// row r of the console is drawn at y = 8 r + 4, columns from x = 2.
std::string ReadRow(const Shot &s, int row) {
    std::string out;
    const int y = 8 * row + 4;
    if (y < 0 || y + 8 > s.h) return out;
    for (int x = 2; x + 8 <= s.w; x += 8) {
        std::uint8_t cell[8];
        for (int r = 0; r < 8; ++r) {
            cell[r] = 0;
            for (int c = 0; c < 8; ++c)
                if (s.At(x + c, y + r) == kWhite) cell[r] |= static_cast<std::uint8_t>(0x80 >> c);
        }
        char ch = '?';
        for (int g = 32; g < 256; ++g)
            if (std::memcmp(cell, grapher::biosfont + 8 * g, 8) == 0) {
                ch = static_cast<char>(g);
                break;
            }
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct Result {
    int status = -1;
    std::string out, err;
    std::vector<fs::path> shots;
    fs::path dir;
};

// archiveBytes: a c.cf of the test's own in place of the built one.
Result RunGrapher(const std::string &script, bool archive = true, int maxFrames = 3000,
                  const std::string &acfg = "", const std::string &archiveBytes = "") {
    Result r;
    char tmpl[] = "/tmp/grapher-e2e-XXXXXX";
    const char *d = mkdtemp(tmpl);
    EXPECT_NE(d, nullptr);
    if (!d) return r;
    r.dir = d;
    const fs::path run = GRAPHER_RUN_DIR;
    for (const char *f : {"c.cf", "a.cfg", "a2.cfg"}) {
        if (!archive && std::string(f) == "c.cf") continue;
        fs::copy_file(run / f, r.dir / f);
    }
    if (!archiveBytes.empty()) {
        fs::remove(r.dir / "c.cf");
        std::ofstream(r.dir / "c.cf", std::ios::binary) << archiveBytes;
    }
    if (!acfg.empty()) {
        fs::remove(r.dir / "a.cfg");
        std::ofstream(r.dir / "a.cfg", std::ios::binary) << acfg;
    }
    std::ofstream(r.dir / "keys.txt") << script;
    const std::string cmd = "cd '" + r.dir.string() + "' && '" + std::string(GRAPHER_BIN_DIR) +
                            "/grapher' --headless --keys keys.txt --max-frames " + std::to_string(maxFrames) +
                            " >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    auto slurp = [&](const char *name) {
        std::ifstream f(r.dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    r.out = slurp("out.txt");
    r.err = slurp("err.txt");
    for (const auto &e : fs::directory_iterator(r.dir))
        if (e.path().filename().string().rfind("screenshoot(", 0) == 0) r.shots.push_back(e.path());
    return r;
}

void Cleanup(const Result &r) {
    if (!r.dir.empty()) fs::remove_all(r.dir);
}

// The one screenshot of a run.
Shot OnlyShot(const Result &r) {
    Shot s;
    EXPECT_EQ(r.shots.size(), 1u);
    if (r.shots.size() == 1) {
        EXPECT_TRUE(ReadShot(r.shots[0], &s));
    }
    return s;
}

// Type a line with the console open, close the console, wait for it to slide up, take a
// screenshot (F12 opens the console again), then empty the line and end with exit(0).
std::string PlotScript(const std::string &prelude, const std::string &line) {
    return prelude + "type " + line + "\nkey ~\nwait 45\nkey f12\nwait 2\nkey esc\ntype exit(0)\nwait 5\n";
}

// The exit report: a decimal number, a comma, a lower-case hexadecimal one, nothing else.
bool ParseReport(const std::string &out, std::string *first, std::string *second) {
    const std::size_t comma = out.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    *first = out.substr(0, comma);
    *second = out.substr(comma + 1);
    const std::size_t digits = (*first)[0] == '-' ? 1 : 0;
    if (first->size() == digits || first->find_first_not_of("0123456789", digits) != std::string::npos) return false;
    return !second->empty() && second->find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(E2EHeadless, CrossTicksAndLabelsAt320x200) {
    const Result r = RunGrapher(PlotScript("", "100"));
    EXPECT_EQ(r.status, 0) << r.err;
    const Shot s = OnlyShot(r);
    ASSERT_EQ(s.w, 320);
    ASSERT_EQ(s.h, 200);
    for (int i = 0; i < 300; ++i) {
        if (i >= 130 && i <= 168) continue;
        const bool tick = i % 16 == 0 && i != 160;
        EXPECT_EQ(s.At(i, 99) == kBlack, tick) << i;
        EXPECT_EQ(s.At(i, 100), tick ? kBlack : kGrey) << i;
    }
    EXPECT_EQ(s.At(160, 99), kGrey) << "no tick at the origin column";
    for (int y = 8; y < 190; ++y) {  // the credit line covers the lowest rows
        if (y == 100) continue;
        const bool tick = (y - 4) % 16 == 0;
        EXPECT_EQ(s.At(161, y) == kBlack, tick) << y;
    }
    // The label 0 beside row 100: its glyph's top rows, above the x axis.
    for (int r2 = 0; r2 < 4; ++r2)
        for (int c = 0; c < 7; ++c) {
            const bool on = (grapher::biosfont['0' * 8 + r2] >> (7 - c)) & 1;
            EXPECT_EQ(s.At(153 + c, 96 + r2) == kBlack, on) << r2 << "," << c;
        }
    std::string a, b;
    EXPECT_TRUE(ParseReport(r.out, &a, &b)) << r.out;
    Cleanup(r);
}

TEST(E2EHeadless, CurvesDiagonalPoleAndCircle) {
    {
        const Result r = RunGrapher(PlotScript("", "x"));
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        for (int i = 61; i < 260; ++i) {
            const int y = 260 - i;
            if (y < 8 || (y >= 94 && y <= 110) || y >= 190) continue;
            EXPECT_EQ(s.At(i, y), kDark) << i;
        }
        Cleanup(r);
    }
    {
        const Result r = RunGrapher(PlotScript("", "1/x"));
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        for (int y = 0; y < 200; ++y) EXPECT_NE(s.At(160, y), kDark) << "no line at the pole, row " << y;
        EXPECT_EQ(s.At(176, 84), kDark);
        EXPECT_EQ(s.At(144, 116), kDark);
        Cleanup(r);
    }
    {
        const Result r = RunGrapher(PlotScript("type y2(1)\nkey enter\nwait 2\nkey esc\n", "25-x^2"));
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        EXPECT_EQ(s.At(160, 20), kDark);
        EXPECT_EQ(s.At(160, 180), kDark);
        EXPECT_EQ(s.At(112, 36), kDark);
        EXPECT_EQ(s.At(112, 164), kDark);
        for (int i = 0; i < 320; ++i) {
            if (i >= 79 && i <= 241) continue;
            for (int y = 0; y < 200; ++y) EXPECT_NE(s.At(i, y), kDark) << i << "," << y;
        }
        Cleanup(r);
    }
}

TEST(E2EHeadless, ExitStatusesAndTheReport) {
    struct Case {
        const char *what;
        std::string script;
        bool archive;
        int status;
    } cases[] = {
        {"exit(3) typed", "type exit(3)\nwait 5\n", true, 3},
        {"Esc with the console closed", "key ~\nwait 45\nkey esc\nwait 5\n", true, 0},
        {"Esc with the console open only empties the line", "key esc\nwait 5\n", true, 124},
        {"no c.cf", "type exit(3)\n", false, 1},
    };
    for (const Case &c : cases) {
        const Result r = RunGrapher(c.script, c.archive, 200);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        std::string first, second;
        ASSERT_TRUE(ParseReport(r.out, &first, &second)) << c.what << ": [" << r.out << "]";
        EXPECT_EQ(second, "2fffff") << "the data space is the 3 MiB region";
        EXPECT_GE(std::stol(first), 0);
        if (c.archive) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            EXPECT_NE(r.err.find("c.cf"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.back(), '\n');
        }
        Cleanup(r);
    }
}

// The registry listing straight after start-up, read off the console in two screenshots:
// scrolled back to its start, and at its end.
TEST(E2EHeadless, PrtListsTheThirtyThreeNames) {
    const std::vector<std::string> names = {
        "DMEM", "DME", "DM", "D", "HWIDTH", "HWIDT", "HWID", "HWI", "HW", "H", "PI", "P",
        "SCRHEIGHT", "SCRHEIGH", "SCRHEIG", "SCRHEI", "SCRHE", "SCRH", "SCRWIDTH", "SCRWIDT",
        "SCRWID", "SCRWI", "SCRW", "SCR", "SC", "SMEM", "SME", "SM", "S", "TIME", "TIM", "TI", "T"};
    // 22 rows: the background then covers every row of text, and the credit line none.
    // Typing "w" hides the plot, so the entered line is not recalled and run again; it
    // prints x as it stood at the first sample of that frame.
    const std::string start = "type con_setnlines(22)\nkey enter\nwait 2\nkey esc\ntype w\ntype prt\nkey enter\nwait 2\n";
    std::string up;
    for (int i = 0; i < 20; ++i) up += "key pgup\n";  // stops after 36 - 22 = 14
    const std::string end = "key f12\nwait 2\ntype exit(0)\nkey enter\nwait 5\n";
    {
        const Result r = RunGrapher(start + up + end);
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        EXPECT_EQ(ReadRow(s, 0), "0.000000");
        EXPECT_EQ(ReadRow(s, 1), "-10.062500");
        for (int row = 2; row < 22; ++row) EXPECT_EQ(ReadRow(s, row), names[row - 2]) << row;
        Cleanup(r);
    }
    {
        const Result r = RunGrapher(start + end);
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        for (int row = 0; row < 21; ++row) EXPECT_EQ(ReadRow(s, row), names[row + 12]) << row;
        EXPECT_EQ(ReadRow(s, 21), "0.000000");
        Cleanup(r);
    }
}

TEST(E2EHeadless, DelRemovesTheVariablePiButNotTheConstant) {
    const std::string script =
        "type con_setnlines(22)\nkey enter\nwait 2\nkey esc\ntype w\n"
        "type $pi\nkey enter\ntype del(\"pi\")\nkey enter\ntype $pi\nkey enter\ntype pi\nkey enter\n"
        "type scrwidth=5\nkey enter\nwait 2\nkey f12\nwait 2\ntype exit(0)\nkey enter\nwait 5\n";
    const Result r = RunGrapher(script);
    EXPECT_EQ(r.status, 0);
    const Shot s = OnlyShot(r);
    ASSERT_EQ(s.w, 320);
    EXPECT_EQ(ReadRow(s, 17), "3.140000");
    EXPECT_EQ(ReadRow(s, 18), "1.000000");
    EXPECT_EQ(ReadRow(s, 19), "Undefined name");
    EXPECT_EQ(ReadRow(s, 20), "3.141593");
    EXPECT_EQ(ReadRow(s, 21), "Invalid operand") << "a console line is no assignment";
    Cleanup(r);
}

// The start-up script runs with the buffer's size and the heap pointers out of its reach,
// and its width is overruled by the start-up's own shw(20).
TEST(E2EHeadless, StartupScriptCannotMoveTheBufferOrTheWidth) {
    const std::string acfg =
        "scrwidth = 100\r\nscrheight = 7\r\nsmem = 0\r\ndmem = 0\r\nhwidth = 5\r\ncon_echo(\"from a.cfg\")\r\n";
    const std::string script =
        "type con_setnlines(22)\nkey enter\nwait 2\nkey esc\ntype w\n"
        "type txt\nkey enter\ntype $scrwidth\nkey enter\ntype $hwidth\nkey enter\nwait 2\nkey f12\nwait 2\n"
        "type exit(0)\nkey enter\nwait 5\n";
    const Result r = RunGrapher(script, true, 3000, acfg);
    EXPECT_EQ(r.status, 0);
    const Shot s = OnlyShot(r);
    ASSERT_EQ(s.w, 320);
    ASSERT_EQ(s.h, 200);
    EXPECT_EQ(ReadRow(s, 15), "from a.cfg");
    EXPECT_EQ(ReadRow(s, 18), "~ console, Esc quits, F12 screenshot, U") << "a2.cfg from offset 10";
    EXPECT_EQ(ReadRow(s, 19), "1.000000");
    EXPECT_EQ(ReadRow(s, 20), "320.000000");
    EXPECT_EQ(ReadRow(s, 21), "20.000000");
    Cleanup(r);
}

TEST(E2EHeadless, F12NamesTheScreenshotByDateAndTime) {
    const std::time_t now = std::time(nullptr);
    const Result r = RunGrapher("key f12\nwait 2\ntype exit(0)\nwait 5\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.shots.size(), 1u);
    const std::string name = r.shots[0].filename().string();
    std::tm t = {};
    char tail[8] = {};
    ASSERT_EQ(std::sscanf(name.c_str(), "screenshoot(%4d-%2d-%2d %2d-%2d-%2d)%7s", &t.tm_year, &t.tm_mon,
                          &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec, tail),
              7)
        << name;
    EXPECT_STREQ(tail, ".bmp");
    EXPECT_EQ(name.size(), std::string("screenshoot(2000-01-01 00-00-00).bmp").size());
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const double diff = std::difftime(std::mktime(&t), now);
    EXPECT_LT(std::abs(diff), 120.0) << name;
    Shot s;
    ASSERT_TRUE(ReadShot(r.shots[0], &s));
    EXPECT_EQ(s.w, 320);
    // The palette is the background picture's, inverted, with entry 0 made white.
    std::ifstream f(fs::path(GRAPHER_SOURCE_DIR) / "assets" / "conbmp.bmp", std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(bmp.size(), 1078u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.pal[0][k], 252);
    for (int i = 1; i < 256; ++i)
        for (int k = 0; k < 3; ++k) {
            const int src = static_cast<std::uint8_t>(bmp[54 + 4 * i + 2 - k]) >> 2;
            EXPECT_EQ(s.pal[i][k], (63 - src) * 4) << i << "," << k;
        }
    Cleanup(r);
}

// Two F12 presses a few frames apart fall in one second of the clock: the second shot takes
// the next free name, and the first file stays the picture a single F12 writes.
TEST(E2EHeadless, TwoShotsOfOneSecondLeaveTwoFiles) {
    const Result one = RunGrapher("key f12\nwait 2\ntype exit(0)\nwait 5\n");
    const Result two = RunGrapher("key f12\nwait 2\nkey f12\nwait 2\ntype exit(0)\nwait 5\n");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(two.status, 0);
    ASSERT_EQ(one.shots.size(), 1u);
    ASSERT_EQ(two.shots.size(), 2u);
    std::vector<std::string> names;
    for (const fs::path &p : two.shots) names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    // " 2" sorts before ".bmp".
    const std::string base = names[1];
    ASSERT_EQ(base.substr(base.size() - 5), ").bmp") << base;
    EXPECT_EQ(names[0], base.substr(0, base.size() - 4) + " 2.bmp");
    auto slurp = [](const fs::path &p) {
        std::ifstream f(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string first = slurp(two.dir / base), second = slurp(two.dir / names[0]);
    EXPECT_EQ(first.size(), 65078u);
    EXPECT_TRUE(first == slurp(one.shots[0])) << "the first shot is as a lone F12 writes it";
    EXPECT_FALSE(first == second) << "the second shows the first one's console line";
    Cleanup(one);
    Cleanup(two);
}

// The console's picture as paint programs also store it, top row first under a negative
// height: the console looks as it does with the shipped bottom-up file, and nothing is said.
// A picture the loader refuses leaves the console without its background: start-up says so
// in one line and goes on.
TEST(E2EHeadless, TopDownConsolePictureAndAnUnusableOne) {
    std::ifstream f(fs::path(GRAPHER_SOURCE_DIR) / "assets" / "conbmp.bmp", std::ios::binary);
    const std::string up((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(up.size(), 1078u);
    const std::uint32_t off = U32(up, 10);
    const int w = static_cast<int>(U32(up, 18)), h = static_cast<int>(U32(up, 22));
    ASSERT_GT(h, 0);
    const std::size_t pitch = (static_cast<std::size_t>(w) + 3) & ~std::size_t(3);
    ASSERT_GE(up.size(), off + pitch * h);
    std::string down = up;
    for (int r = 0; r < h; ++r)
        down.replace(off + pitch * r, pitch, up, off + pitch * (h - 1 - r), pitch);
    const std::uint32_t neg = static_cast<std::uint32_t>(-h);
    for (int i = 0; i < 4; ++i) down[22 + i] = static_cast<char>(neg >> (8 * i));
    std::string wide = down;
    wide[28] = 24;  // the palette still loads; the picture does not

    // The console open over the plot, with several lines, so most of the picture shows.
    const std::string script = "type con_setnlines(20)\nkey enter\nwait 2\nkey esc\nwait 2\nkey f12\nwait 2\n"
                               "type exit(3)\nwait 5\n";
    const Result shipped = RunGrapher(script);
    const Result topdown = RunGrapher(script, true, 3000, "", testsupport::MakeArchive({{"conbmp.bmp", down}}));
    const Result refused = RunGrapher(script, true, 3000, "", testsupport::MakeArchive({{"conbmp.bmp", wide}}));
    EXPECT_EQ(shipped.status, 3);
    EXPECT_EQ(topdown.status, 3);
    EXPECT_EQ(refused.status, 3) << "start-up goes on";
    EXPECT_EQ(topdown.err, "");
    EXPECT_EQ(refused.err, "grapher: ./c.cf: conbmp.bmp could not be used as the console background "
                           "(an uncompressed 8-bit BMP is needed)\n");
    const Shot a = OnlyShot(shipped), b = OnlyShot(topdown), c = OnlyShot(refused);
    ASSERT_EQ(a.w, 320);
    ASSERT_EQ(b.w, 320);
    ASSERT_EQ(c.w, 320);
    EXPECT_TRUE(a.index == b.index) << "the top-down picture is drawn as the bottom-up one";
    EXPECT_FALSE(a.index == c.index) << "without a picture the console looks different";
    Cleanup(shipped);
    Cleanup(topdown);
    Cleanup(refused);
}

// The manual's accounts of the console, tried on the real program: Enter on an empty line
// steps back through the history like Up; the largest VESA mode gets no back buffer in the
// 1 MiB heap, the one below it does.
TEST(E2EHeadless, WhatTheManualSaysOfHistoryAndModes) {
    // 11, 22 and 33 entered (each line comes back after Enter, so Esc empties it first);
    // then Esc and Enter on the empty line bring back 22, which Enter runs.
    const std::string history =
        "type con_setnlines(22)\nkey enter\nwait 2\nkey esc\n"
        "type 11\nkey enter\nwait 2\nkey esc\ntype 22\nkey enter\nwait 2\nkey esc\n"
        "type 33\nkey enter\nwait 2\nkey esc\nwait 2\nkey enter\nwait 2\nkey enter\nwait 2\n"
        "key f12\nwait 2\nkey esc\ntype exit(0)\nwait 5\n";
    {
        const Result r = RunGrapher(history);
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        EXPECT_EQ(ReadRow(s, 18), "11.000000");
        EXPECT_EQ(ReadRow(s, 19), "22.000000");
        EXPECT_EQ(ReadRow(s, 20), "33.000000");
        EXPECT_EQ(ReadRow(s, 21), "22.000000") << "the empty line brought back 22, not 33";
        Cleanup(r);
    }
    // A command left in the edit line runs at every column of every frame until Esc empties
    // the line: one frame of con_echo("hello") fills the console.
    {
        const Result r = RunGrapher("type con_setnlines(22)\nkey enter\nwait 2\nkey esc\n"
                                    "type con_echo(\"hello\")\nkey esc\nwait 2\nkey f12\nwait 2\n"
                                    "type exit(0)\nwait 5\n");
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        for (int row = 0; row < 22; ++row) EXPECT_EQ(ReadRow(s, row), "hello") << row;
        Cleanup(r);
    }
    const std::string modes =
        "type con_setnlines(22)\nkey enter\nwait 2\nkey esc\ntype w\nkey esc\n"
        "type setvidmode(5)\nkey enter\nwait 2\nkey esc\ntype setvidmode(4)\nkey enter\nwait 2\nkey esc\n"
        "type setvidmode(0)\nkey enter\nwait 2\nkey esc\nwait 2\nkey f12\nwait 2\ntype exit(0)\nkey enter\nwait 5\n";
    {
        const Result r = RunGrapher(modes);
        EXPECT_EQ(r.status, 0);
        const Shot s = OnlyShot(r);
        ASSERT_EQ(s.w, 320);
        // 22 lines became 64 (the most) at 1024 x 768 and 16 back at 320 x 200.
        EXPECT_EQ(ReadRow(s, 10), "Vid_SetMode(5) failed!");
        EXPECT_EQ(ReadRow(s, 11), "0.000000");
        EXPECT_EQ(ReadRow(s, 12), "Current video mode: 1024X768");
        EXPECT_EQ(ReadRow(s, 13), "4.000000");
        EXPECT_EQ(ReadRow(s, 14), "Current video mode: 320X200");
        Cleanup(r);
    }
}

// An a.cfg that opens but cannot be read (a directory) is passed over like a missing one:
// start-up goes on and the program takes its keys.
TEST(E2EHeadless, AnUnreadableStartupScriptIsPassedOver) {
    Result r;
    char tmpl[] = "/tmp/grapher-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    r.dir = tmpl;
    fs::copy_file(fs::path(GRAPHER_RUN_DIR) / "c.cf", r.dir / "c.cf");
    fs::create_directory(r.dir / "a.cfg");
    std::ofstream(r.dir / "keys.txt") << "type exit(3)\nwait 5\n";
    const std::string cmd = "cd '" + r.dir.string() + "' && timeout 60 '" + std::string(GRAPHER_BIN_DIR) +
                            "/grapher' --headless --keys keys.txt --max-frames 500 >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3) << "124 from timeout: start-up hung on the script";
    std::string a, b;
    std::ifstream f(r.dir / "out.txt");
    const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ParseReport(out, &a, &b)) << out;
    Cleanup(r);
}

// A run whose pictures follow time (the curve moves with $time, the console slides, in mode
// 13h and in a VESA mode), stored from an earlier build: the clock's model may get faster,
// but every frame, screenshot and the report must come out byte for byte the same.
TEST(E2EHeadless, TimedRunMatchesTheStoredRun) {
    const fs::path data = fs::path(GRAPHER_SOURCE_DIR) / "tests" / "data" / "timed_run";
    auto slurp = [](const fs::path &p) {
        std::ifstream f(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string keys = slurp(data / "keys.txt");
    ASSERT_FALSE(keys.empty());
    Result r = RunGrapher(keys);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, slurp(data / "report.txt"));
    EXPECT_EQ(r.err, "");
    // The names carry the date of the run: the shots are compared in the order they were taken.
    std::sort(r.shots.begin(), r.shots.end());
    ASSERT_EQ(r.shots.size(), 6u);
    for (std::size_t i = 0; i < r.shots.size(); ++i) {
        const std::string want = slurp(data / ("shot" + std::to_string(i + 1) + ".bmp"));
        ASSERT_FALSE(want.empty()) << i + 1;
        EXPECT_TRUE(slurp(r.shots[i]) == want) << "shot " << i + 1 << " differs from the stored one";
    }
    Cleanup(r);
}

}  // namespace
