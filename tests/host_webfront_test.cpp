// host_webfront_test.cpp -- the web front end's browser-free half, built natively: DOM key events
// as scan codes, the canvas's fit in the page, and screenshots taken out of the page's files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/render.h"
#include "host/web/webfront.h"
#include "pc/machine.h"
#include "sys/platform.h"

namespace {

using grapher::Plat_In8;
using grapher::Plat_Out8;
using grapher::PlatVector;
using Bytes = std::vector<std::uint8_t>;

Bytes g_got;

void CollectByte() {
    g_got.push_back(Plat_In8(0x60));
    Plat_Out8(0x20, 0x20);
}

// A fresh machine whose keyboard vector collects every byte it is handed; no key held.
void FreshMachine() {
    host::KeyQ_Reset();
    host::Key_LayoutReset(host::KeyMap::Host);
    vpc::Reset();
    PlatVector mine{CollectByte, grapher::Plat_CodeSel()};
    ASSERT_EQ(grapher::Plat_SetVector(9, &mine), 1);
    grapher::Plat_Sti();
    g_got.clear();
}

// What the program is handed after the events so far (all of the key queue at once).
Bytes Delivered() {
    host::Host_FlushKeys();
    host::Host_DeliverKeys();
    Bytes b = g_got;
    g_got.clear();
    return b;
}

struct KeyCase {
    const char *code;
    const char *key;
    bool down;
    bool ours;
    Bytes bytes;
};

TEST(WebKeys, DomCodesBecomeSetOneBytesThroughTheSharedTable) {
    const KeyCase cases[] = {
        {"KeyA", "a", true, true, {0x1E}},
        {"KeyA", "a", false, true, {}},      // never pressed here: nothing to release
        {"Backquote", "`", true, true, {0x29}},   // the console key
        {"Backquote", "Dead", true, true, {0x29}},  // and on layouts with a dead key there
        {"F12", "F12", true, true, {0x58}},       // the screenshot key
        {"Escape", "Escape", false, true, {0x81}},
        {"ShiftLeft", "Shift", true, true, {0x2A}},
        {"ShiftRight", "Shift", false, true, {0xB6}},
        {"ArrowUp", "ArrowUp", true, true, {0xE0, 0x48}},    // grey keys carry the prefix both ways
        {"ArrowUp", "ArrowUp", false, true, {0xE0, 0xC8}},
        {"ArrowLeft", "ArrowLeft", true, true, {0xE0, 0x4B}},
        {"Delete", "Delete", false, true, {0xE0, 0xD3}},
        {"Enter", "Enter", true, true, {0x1C}},
        {"Backspace", "Backspace", true, true, {0x0E}},
        {"Digit9", "9", true, true, {0x0A}},
        {"Digit9", nullptr, true, true, {}},    // no character: typed nothing
        // A character the layout puts elsewhere comes as the program's key for it.
        {"Digit8", "(", true, true, {0x2A, 0x0A}},
        {"KeyQ", "@", true, true, {0x2A, 0x03}},     // German AltGr+Q
        {"Digit8", "\xC3\xA4", true, true, {}},      // a character the program has not
        {"AltRight", "AltGraph", true, true, {}},
        // Not the machine's: the page keeps its default action and nothing is queued.
        {"", "", true, false, {}},
        {"keya", "a", true, false, {}},
        {"BrowserBack", "BrowserBack", true, false, {}},
        {"KeyA ", "a", true, false, {}},
        // The browser's full screen key stays the browser's.
        {"F11", "F11", true, false, {}},
        {"F11", "F11", false, false, {}},
    };
    for (const KeyCase &c : cases) {
        FreshMachine();
        EXPECT_EQ(host::Web_KeyEvent(c.code, c.key, c.down), c.ours) << c.code;
        EXPECT_EQ(Delivered(), c.bytes) << c.code << (c.down ? " down" : " up");
    }
    FreshMachine();
    EXPECT_FALSE(host::Web_KeyEvent(nullptr, "a", true));
    EXPECT_EQ(vpc::PendingScans(), 0u);
}

TEST(WebKeys, RepeatsAreRepeatedMakesAndOneReleaseEndsThem) {
    FreshMachine();
    Bytes got;
    for (int i = 0; i < 3; ++i) {  // one repeat a frame
        host::Web_KeyEvent("ArrowDown", "ArrowDown", true);
        Bytes b = Delivered();
        got.insert(got.end(), b.begin(), b.end());
    }
    host::Web_KeyEvent("ArrowDown", "ArrowDown", false);
    Bytes b = Delivered();
    got.insert(got.end(), b.begin(), b.end());
    EXPECT_EQ(got, (Bytes{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}));
    EXPECT_FALSE(host::Web_Held(host::Key_UsageForDomCode("ArrowDown")));
}

TEST(WebKeys, LosingTheFocusReleasesWhatIsHeldOnce) {
    FreshMachine();
    host::Web_KeyEvent("ShiftLeft", "Shift", true);
    host::Web_KeyEvent("ArrowRight", "ArrowRight", true);
    host::Web_KeyEvent("KeyS", "S", true);
    host::Web_KeyEvent("KeyS", "S", false);  // already let go: not released again
    ASSERT_EQ(Delivered(), (Bytes{0x2A, 0xE0, 0x4D, 0x1F, 0x9F}));
    EXPECT_TRUE(host::Web_Held(host::kUsageLShift));

    EXPECT_EQ(host::Web_ReleaseHeld(), 2);
    Bytes released = Delivered();
    EXPECT_EQ(released.size(), 3u);
    // Order follows the usages: the arrow (4Fh) before the left Shift (E1h).
    EXPECT_EQ(released, (Bytes{0xE0, 0xCD, 0xAA}));
    EXPECT_FALSE(host::Web_Held(host::kUsageLShift));
    EXPECT_EQ(host::Web_ReleaseHeld(), 0);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_FALSE(host::Web_Held(-1));
    EXPECT_FALSE(host::Web_Held(host::kUsageCount));
}

// The on-screen keyboard: characters of its input and taps of its keys, with either map.
struct TypedCase {
    long cp;
    bool typed;
    Bytes bytes;
};

TEST(WebOnScreenKeys, TypedCharactersAreTheProgramsKeysWhateverTheMap) {
    const TypedCase cases[] = {
        {'s', true, {0x1F, 0x9F}},
        {'(', true, {0x2A, 0x0A, 0x8A, 0xAA}},  // with the left Shift, let go again after
        {'*', true, {0x37, 0xB7}},              // the keypad star needs no Shift
        {'A', true, {0x2A, 0x1E, 0x9E, 0xAA}},
        {' ', true, {0x39, 0xB9}},
        {'\n', true, {0x1C, 0x9C}},  // Enter
        {'\r', true, {0x1C, 0x9C}},
        {'\b', true, {0x0E, 0x8E}},  // Backspace
        // No key of the program's gives these: nothing goes, and the page is told so.
        {'~', false, {}},
        {'`', false, {}},
        {'\t', false, {}},
        {0xE4, false, {}},     // a
        {0x1F600, false, {}},  // an emoji
        {-1, false, {}},
    };
    for (host::KeyMap map : {host::KeyMap::Host, host::KeyMap::Us}) {
        for (const TypedCase &c : cases) {
            FreshMachine();
            host::Key_LayoutReset(map);
            EXPECT_EQ(host::Web_TypeChar(c.cp), c.typed) << c.cp;
            EXPECT_EQ(Delivered(), c.bytes) << c.cp << (map == host::KeyMap::Us ? " us" : " host");
        }
    }
}

TEST(WebOnScreenKeys, ACharacterTypedWhileTheUserHoldsShiftLeavesTheShiftHeld) {
    FreshMachine();
    host::Web_KeyEvent("ShiftLeft", "Shift", true);
    ASSERT_EQ(Delivered(), (Bytes{0x2A}));
    EXPECT_TRUE(host::Web_TypeChar('x'));
    EXPECT_EQ(Delivered(), (Bytes{0xAA, 0x2D, 0xAD, 0x2A}));
    EXPECT_TRUE(host::Web_Held(host::kUsageLShift));
}

struct TapCase {
    int usage;
    bool ours;
    Bytes bytes;
};

TEST(WebOnScreenKeys, EachKeyOfTheRowIsOnePressAndRelease) {
    const TapCase cases[] = {
        {host::kUsageEsc, true, {0x01, 0x81}},
        {host::kUsageGrave, true, {0x29, 0xA9}},  // the console key
        {host::kUsageF12, true, {0x58, 0xD8}},
        {host::kUsageEnter, true, {0x1C, 0x9C}},
        {0x50, true, {0xE0, 0x4B, 0xE0, 0xCB}},  // left, a grey key
        {0x4F, true, {0xE0, 0x4D, 0xE0, 0xCD}},  // right
        {host::kUsageUp, true, {0xE0, 0x48, 0xE0, 0xC8}},
        {0x51, true, {0xE0, 0x50, 0xE0, 0xD0}},  // down
        {0, false, {}},
        {-1, false, {}},
        {host::kUsageCount, false, {}},
    };
    for (const TapCase &c : cases) {
        FreshMachine();
        EXPECT_EQ(host::Web_TapKey(c.usage), c.ours) << c.usage;
        EXPECT_EQ(Delivered(), c.bytes) << c.usage;
        EXPECT_FALSE(host::Web_Held(c.usage)) << c.usage;
    }
}

TEST(WebOnScreenKeys, ATextTypedAtOnceReachesTheProgramOneKeyAFrame) {
    FreshMachine();
    for (char c : std::string("sin(x)")) host::Web_TypeChar(c);
    // Frame by frame, as the sweep sees them: one make each, its break with the next make.
    std::vector<Bytes> frames;
    for (int i = 0; i < 8; ++i) {
        host::Host_FrameKeys();
        frames.push_back(g_got);
        g_got.clear();
    }
    const std::vector<Bytes> want = {
        {0x1F}, {0x9F, 0x17}, {0x97, 0x31}, {0xB1, 0x2A, 0x0A}, {0x8A, 0xAA, 0x2D},
        {0xAD, 0x2A, 0x0B}, {0x8B, 0xAA}, {},
    };
    EXPECT_EQ(frames, want);
}

struct FitCase {
    int fw, fh, availW, availH;
    bool aspect;
    host::WebFit want;
};

TEST(WebFit, WholeMultiplesWhenTheFrameFitsSmoothedOnlyInTheLastStepOtherwise) {
    const FitCase cases[] = {
        // Mode 13h in a large page: the biggest whole factor that fits both ways, the canvas
        // the frame itself (the browser blows it up without smoothing).
        {320, 200, 1280, 1024, false, {320, 200, 1280, 800, true}},
        {320, 200, 1279, 1024, false, {320, 200, 960, 600, true}},
        {320, 200, 320, 200, false, {320, 200, 320, 200, true}},
        // A phone 390 pixels wide at three device pixels to one, upright and sideways.
        {320, 200, 1170, 1769, false, {320, 200, 960, 600, true}},
        {320, 200, 2532, 831, false, {320, 200, 1280, 800, true}},
        // A huge page: at most the largest blow-up, still whole and unfiltered.
        {320, 200, 8000, 8000, false, {320, 200, 5120, 3200, true}},
        {320, 200, 8000, 8000, true, {4480, 3200, 4267, 3200, false}},
        // The text screen and a VESA mode.
        {640, 400, 1280, 900, false, {640, 400, 1280, 800, true}},
        {1024, 768, 1920, 1000, false, {1024, 768, 1024, 768, true}},
        // 4:3: 320 x 240 shown, four times across; the canvas is blown up past the height
        // (five times) and the browser shrinks that one step.
        {320, 200, 1280, 1024, true, {1280, 1000, 1280, 960, false}},
        {640, 400, 800, 600, true, {1280, 800, 800, 600, false}},
        // A page smaller than the frame: the frame as it is, shrunk.
        {320, 200, 160, 1000, false, {320, 200, 160, 100, false}},
        {1280, 1024, 640, 480, false, {1280, 1024, 600, 480, false}},
        // No room at all still gives a one-pixel picture, never zero or negative.
        {320, 200, 0, -5, false, {320, 200, 1, 1, false}},
        // Frames of no size or beyond the renderer's limit are refused.
        {0, 200, 1280, 1024, false, {0, 0, 0, 0, false}},
        {320, -1, 1280, 1024, false, {0, 0, 0, 0, false}},
        {host::kMaxFrameSide + 1, 200, 100000, 100000, false, {0, 0, 0, 0, false}},
    };
    for (const FitCase &c : cases) {
        host::WebFit got = host::Web_Fit(c.fw, c.fh, c.availW, c.availH, c.aspect);
        SCOPED_TRACE(std::to_string(c.fw) + "x" + std::to_string(c.fh) + " in " +
                     std::to_string(c.availW) + "x" + std::to_string(c.availH) +
                     (c.aspect ? " 4:3" : ""));
        EXPECT_EQ(got.backW, c.want.backW);
        EXPECT_EQ(got.backH, c.want.backH);
        EXPECT_EQ(got.cssW, c.want.cssW);
        EXPECT_EQ(got.cssH, c.want.cssH);
        EXPECT_EQ(got.exact, c.want.exact);
    }
}

TEST(WebFit, TheBlowUpIsWholeAndBoundedForEveryPageSize) {
    for (bool aspect : {false, true})
        for (int aw = 1; aw <= 12000; aw += 397)
            for (int ah = 1; ah <= 9000; ah += 311) {
                host::WebFit f = host::Web_Fit(320, 200, aw, ah, aspect);
                ASSERT_EQ(f.backW % 320, 0);
                ASSERT_EQ(f.backH % 200, 0);
                ASSERT_LE(f.backW, 320 * host::kMaxBlowUp);
                ASSERT_LE(f.backH, 200 * host::kMaxBlowUp);
                ASSERT_GE(f.cssW, 1);
                ASSERT_GE(f.cssH, 1);
                ASSERT_LE(f.cssW, aw);
                ASSERT_LE(f.cssH, ah);
                const bool multiple = f.cssW % f.backW == 0 && f.cssH % f.backH == 0 &&
                                      f.cssW / f.backW == f.cssH / f.backH;
                ASSERT_EQ(f.exact, (f.backW == f.cssW && f.backH == f.cssH) ||
                                       (f.backW == 320 && f.backH == 200 && multiple));
                if (!aspect && aw >= 320 && ah >= 200) {
                    ASSERT_TRUE(f.exact) << aw << "x" << ah;
                }
            }
}

// A w x h RGBA frame of one grey, with the pixels listed set to another.
host::RenderFrame Frame(int w, int h, std::vector<std::pair<int, int>> marked = {}) {
    host::RenderFrame f;
    f.width = w;
    f.height = h;
    f.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0x80);
    for (auto [x, y] : marked) f.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 1] = 0x10;
    return f;
}

struct RectCase {
    const char *what;
    host::RenderFrame before, now;
    host::WebRect want;
};

TEST(WebChangedRect, OnlyThePartThatChangedIsRedrawn) {
    const RectCase cases[] = {
        {"nothing changed", Frame(320, 200, {{5, 5}}), Frame(320, 200, {{5, 5}}), {0, 0, 0, 0}},
        {"one pixel", Frame(320, 200), Frame(320, 200, {{7, 3}}), {7, 3, 1, 1}},
        {"a pixel gone", Frame(320, 200, {{319, 199}}), Frame(320, 200), {319, 199, 1, 1}},
        {"the corners", Frame(320, 200), Frame(320, 200, {{0, 0}, {319, 199}}), {0, 0, 320, 200}},
        {"a cursor's cell", Frame(320, 200), Frame(320, 200, {{58, 12}, {65, 12}, {60, 13}}), {58, 12, 8, 2}},
        {"spread over rows", Frame(64, 40, {{1, 30}}), Frame(64, 40, {{40, 2}}), {1, 2, 40, 29}},
        // Another size, or nothing shown yet: all of it.
        {"a new mode", Frame(320, 200), Frame(640, 400), {0, 0, 640, 400}},
        {"the first frame", host::RenderFrame(), Frame(320, 200), {0, 0, 320, 200}},
    };
    for (const RectCase &c : cases) {
        host::WebRect r = host::Web_ChangedRect(c.before, c.now);
        EXPECT_EQ(r.x, c.want.x) << c.what;
        EXPECT_EQ(r.y, c.want.y) << c.what;
        EXPECT_EQ(r.w, c.want.w) << c.what;
        EXPECT_EQ(r.h, c.want.h) << c.what;
    }
    // A frame whose buffer does not hold its size is no frame: nothing to draw.
    host::RenderFrame broken = Frame(320, 200);
    broken.rgba.resize(100);
    host::WebRect r = host::Web_ChangedRect(Frame(320, 200), broken);
    EXPECT_EQ(r.w * r.h, 0);
}

class WebShots : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/grapher-webshots-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Write(const std::string &name, const std::string &bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    bool Exists(const std::string &name) {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0;
    }
    long Size(const std::string &name) {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    std::string dir;
};

TEST_F(WebShots, EachScreenshotIsHandedOverOnceWithItsBytesAndOthersAreLeftAlone) {
    Write("screenshoot(2024-01-02 03-04-06).bmp", std::string("BM\0second", 9));
    Write("screenshoot(2024-01-02 03-04-05).bmp", "BMfirst");
    Write("screenshoot(2024-01-02 03-04-05) 2.bmp", "BMfirst, again");
    Write("conbmp.bmp", "BMnot a screenshot");
    Write("screenshoot(2024-01-02 03-04-05).txt", "not a bmp");
    ASSERT_EQ(mkdir((dir + "/screenshoot(dir).bmp").c_str(), 0755), 0);

    std::vector<host::WebShot> shots;
    ASSERT_EQ(host::Web_TakeShots(dir.c_str(), &shots), 3);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].name, "screenshoot(2024-01-02 03-04-05) 2.bmp");
    EXPECT_EQ(std::string(shots[0].bytes.begin(), shots[0].bytes.end()), "BMfirst, again");
    EXPECT_EQ(shots[1].name, "screenshoot(2024-01-02 03-04-05).bmp");
    EXPECT_EQ(std::string(shots[1].bytes.begin(), shots[1].bytes.end()), "BMfirst");
    EXPECT_EQ(shots[2].name, "screenshoot(2024-01-02 03-04-06).bmp");
    EXPECT_EQ(std::string(shots[2].bytes.begin(), shots[2].bytes.end()), std::string("BM\0second", 9));
    // The names stay, holding nothing, so the program names its next shot anew.
    for (const host::WebShot &shot : shots) {
        EXPECT_EQ(Size(shot.name), 0) << shot.name;
    }
    EXPECT_EQ(Size("conbmp.bmp"), 18);
    EXPECT_EQ(Size("screenshoot(2024-01-02 03-04-05).txt"), 9);
    EXPECT_TRUE(Exists("screenshoot(dir).bmp"));

    // Nothing new: nothing handed over, and the list is emptied, not kept.
    EXPECT_EQ(host::Web_TakeShots(dir.c_str(), &shots), 0);
    EXPECT_TRUE(shots.empty());

    // A screenshot written again under a name left behind (a program that replaces files)
    // is new again.
    Write("screenshoot(2024-01-02 03-04-05).bmp", "BMagain");
    ASSERT_EQ(host::Web_TakeShots(dir.c_str(), &shots), 1);
    EXPECT_EQ(shots[0].name, "screenshoot(2024-01-02 03-04-05).bmp");
    EXPECT_EQ(std::string(shots[0].bytes.begin(), shots[0].bytes.end()), "BMagain");
    // The program's next shot of that second, under the next free name, is the only new one.
    Write("screenshoot(2024-01-02 03-04-05) 3.bmp", "BMagain, and again");
    ASSERT_EQ(host::Web_TakeShots(dir.c_str(), &shots), 1);
    EXPECT_EQ(shots[0].name, "screenshoot(2024-01-02 03-04-05) 3.bmp");
    EXPECT_EQ(std::string(shots[0].bytes.begin(), shots[0].bytes.end()), "BMagain, and again");
}

TEST_F(WebShots, NamesLeftBehindGoOnceNoShotCanComeByThemAndBadArgumentsGiveNothing) {
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char *name;
        long age;  // seconds since the name was left behind; negative: a clock set back
        bool kept;
    } cases[] = {
        {"screenshoot(now).bmp", 0, true},
        {"screenshoot(just held).bmp", host::kShotNameHoldSeconds - 2, true},
        {"screenshoot(held long enough).bmp", host::kShotNameHoldSeconds, false},
        {"screenshoot(old).bmp", 3600, false},
        {"screenshoot(from the future).bmp", -3600, false},
    };
    for (const Case &c : cases) {
        Write(c.name, "");
        struct utimbuf t = {now - c.age, now - c.age};
        ASSERT_EQ(utime((dir + "/" + c.name).c_str(), &t), 0);
    }
    std::vector<host::WebShot> shots;
    EXPECT_EQ(host::Web_TakeShots(dir.c_str(), &shots), 0);
    for (const Case &c : cases) {
        EXPECT_EQ(Exists(c.name), c.kept) << c.name;
    }
    EXPECT_EQ(host::Web_TakeShots((dir + "/missing").c_str(), &shots), 0);
    EXPECT_EQ(host::Web_TakeShots(nullptr, &shots), 0);
    EXPECT_EQ(host::Web_TakeShots(dir.c_str(), nullptr), 0);
}

}  // namespace

namespace {

// Share links: what #e= hashes type, what they refuse, and the link text of an edit line
// coming back as that very line.
TEST(WebShareLink, HashesDecodeToTheTextTheyType) {
    struct Case {
        std::string hash;
        int ok;
        std::string text;
    } cases[] = {
        {"#e=sin(x)*x", 1, "sin(x)*x"},
        {"#e=sin%28x%29%2Ax", 1, "sin(x)*x"},
        {"#e=1+x", 1, "1+x"},  // a plus is a plus, not a blank
        {"#e=shw(10)%20%2B%20x", 1, "shw(10) + x"},
        {"#e=%7e%7E", 1, "~~"},
        {"#e=", 1, ""},
        {"#e=caf%C3%A9", 1, "caf\xc3\xa9"},  // decoded; the key table refuses it later
        {"#e=a%00b", 1, std::string("a\0b", 3)},
        {"#e=" + std::string(1024, 'x'), 1, std::string(1024, 'x')},
        {"#e=" + std::string(1025, 'x'), 0, ""},       // past 1 KiB before decoding: ignored
        {"#e=%", 0, ""},
        {"#e=a%4", 0, ""},
        {"#e=%g0", 0, ""},
        {"#e=%%41", 0, ""},
        {"", 0, ""},
        {"#", 0, ""},
        {"#x=sin(x)", 0, ""},
        {"e=sin(x)", 0, ""},
        {"#E=sin(x)", 0, ""},
    };
    for (const Case &c : cases) {
        std::string text = "untouched";
        EXPECT_EQ(host::Web_HashText(c.hash.c_str(), &text), c.ok) << c.hash.substr(0, 40);
        EXPECT_EQ(text, c.text) << c.hash.substr(0, 40);
    }
    std::string text = "untouched";
    EXPECT_EQ(host::Web_HashText(nullptr, &text), 0);
    EXPECT_EQ(text, "");
    // The limit counts the encoded bytes: 1024 of "%41" escapes would be 3072.
    std::string big = "#e=";
    for (int i = 0; i < 341; ++i) big += "%41";
    EXPECT_EQ(host::Web_HashText(big.c_str(), &text), 1);
    EXPECT_EQ(text, std::string(341, 'A'));
    big += "%41";
    EXPECT_EQ(host::Web_HashText(big.c_str(), &text), 0);
}

TEST(WebShareLink, LinkTextOfEveryEditLineComesBack) {
    EXPECT_EQ(host::Web_LinkText("sin(x)*x"), "sin(x)*x");
    EXPECT_EQ(host::Web_LinkText("1+x y#z%"), "1%2Bx%20y%23z%25");
    EXPECT_EQ(host::Web_LinkText(""), "");
    EXPECT_EQ(host::Web_LinkText(nullptr), "");
    // Every character an edit line can hold, in one line.
    std::string all;
    for (int c = 0x20; c < 0x7F; ++c) all += static_cast<char>(c);
    const std::string link = host::Web_LinkText(all.c_str());
    // Outside its %XX escapes, the link holds nothing an address reads as its own.
    std::string bare;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%') i += 2;
        else bare += link[i];
    }
    EXPECT_EQ(bare.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*'()"),
              std::string::npos) << bare;
    std::string back;
    ASSERT_EQ(host::Web_HashText(("#e=" + link).c_str(), &back), 1);
    EXPECT_EQ(back, all);
}

}  // namespace
