// pc_test.cpp -- the virtual PC through the door and its own interface: the DAC, the VBE
// blocks, video memory seen through the window and the frame buffer, open-bus reads, the
// keyboard controller and BIOS, the clock and retrace, descriptors and DOS memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "pc/machine.h"
#include "sys/platform.h"

using namespace grapher;

namespace {

RealRegs Regs(std::uint32_t ax, std::uint32_t bx = 0, std::uint32_t cx = 0, std::uint32_t dx = 0,
              std::uint16_t es = 0, std::uint32_t di = 0) {
    RealRegs r{};
    r.eax = ax;
    r.ebx = bx;
    r.ecx = cx;
    r.edx = dx;
    r.es = es;
    r.edi = di;
    return r;
}

std::uint16_t AX(const RealRegs &r) { return static_cast<std::uint16_t>(r.eax); }

std::uint16_t Int10(std::uint32_t ax, std::uint32_t bx = 0, std::uint32_t cx = 0, std::uint32_t dx = 0) {
    RealRegs r = Regs(ax, bx, cx, dx);
    EXPECT_EQ(Plat_RealInt(0x10, &r), 1);
    return AX(r);
}

std::string ReadString(std::uint32_t far) {
    std::uint32_t a = (far >> 16) * 16 + (far & 0xFFFF);
    std::string s;
    for (int i = 0; i < 256; ++i) {
        std::uint8_t c = Plat_Read8(a + i);
        if (!c) break;
        s += static_cast<char>(c);
    }
    return s;
}

// ---- the DAC ------------------------------------------------------------------------------

TEST(Dac, RoundTripsThroughTheIndexPortsWithAutoIncrement) {
    vpc::Reset();
    std::uint8_t in[768], out[768];
    for (int i = 0; i < 768; ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Plat_Out8(0x3C8, 0);
    for (auto b : in) Plat_Out8(0x3C9, b);
    Plat_Out8(0x3C7, 0);
    for (auto &b : out) b = Plat_In8(0x3C9);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(out[i], in[i] & 0x3F) << i;
    EXPECT_TRUE(testbuf::SameBytes(vpc::Display().dac, out, 768));

    // The index wraps from 255 to 0; a new index restarts the red-green-blue cycle.
    Plat_Out8(0x3C8, 255);
    for (std::uint8_t b : {1, 2, 3, 4, 5, 6}) Plat_Out8(0x3C9, b);
    Plat_Out8(0x3C8, 9);
    Plat_Out8(0x3C9, 40);  // red only
    Plat_Out8(0x3C8, 10);
    Plat_Out8(0x3C9, 41);
    EXPECT_EQ(Plat_In8(0x3C8), 10);
    const std::uint8_t *dac = vpc::Display().dac;
    EXPECT_EQ(std::vector<int>(dac + 765, dac + 768), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(dac, dac + 3), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(dac[27], 40);
    EXPECT_EQ(dac[28], in[28] & 0x3F);  // green of 9 untouched
    EXPECT_EQ(dac[30], 41);
    Plat_Out8(0x3C7, 255);
    std::uint8_t six[6];
    for (auto &b : six) b = Plat_In8(0x3C9);
    EXPECT_EQ(std::vector<int>(six, six + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Dac, EveryModeSetLoadsTheVgaPalette) {
    struct Entry {
        int index, r, g, b;
    } want[] = {{0, 0, 0, 0},    {1, 0, 0, 42},    {6, 42, 21, 0},   {15, 63, 63, 63}, {16, 0, 0, 0},
                {31, 63, 63, 63}, {32, 0, 0, 63},  {36, 63, 0, 63},  {40, 63, 0, 0},   {44, 63, 63, 0},
                {48, 0, 63, 0},  {55, 0, 16, 63}, {104, 0, 0, 28},  {176, 0, 0, 16},  {247, 11, 12, 16},
                {248, 0, 0, 0},  {255, 0, 0, 0}};
    for (std::uint32_t ax : {0x0013u, 0x0003u, 0x4F02u}) {
        vpc::Reset();
        Plat_Out8(0x3C8, 0);
        for (int i = 0; i < 768; ++i) Plat_Out8(0x3C9, 33);
        EXPECT_EQ(Int10(ax, ax == 0x4F02u ? 0x101 : 0), ax == 0x4F02u ? 0x004F : ax);
        Plat_Out8(0x3C7, 0);
        std::uint8_t pal[768];
        for (auto &b : pal) b = Plat_In8(0x3C9);
        for (auto &e : want) {
            EXPECT_EQ(pal[3 * e.index], e.r) << ax << " entry " << e.index;
            EXPECT_EQ(pal[3 * e.index + 1], e.g) << ax << " entry " << e.index;
            EXPECT_EQ(pal[3 * e.index + 2], e.b) << ax << " entry " << e.index;
        }
    }
}

// ---- VESA -----------------------------------------------------------------------------------

struct Decoded {
    std::uint16_t number, width, height, pitch, attr;
    std::uint8_t bpp, model;
    std::uint32_t phys;
};

struct VbeScan {
    std::uint16_t infoAx = 0;
    std::uint8_t info[512];
    std::vector<Decoded> modes;
    std::vector<std::uint16_t> refused;  // 4F01h did not answer 004Fh
};

// Reads the controller block and every listed mode through the door, as a DOS program does.
VbeScan ScanVbe(bool vbe2) {
    VbeScan s;
    std::uint16_t seg = 0, sel = 0, seg2 = 0;
    EXPECT_EQ(Plat_AllocDos(32, &seg, &sel), 1);
    EXPECT_EQ(Plat_AllocDos(16, &seg2, &sel), 1);
    std::uint32_t buf = seg * 16u, buf2 = seg2 * 16u;
    std::uint8_t canary[512];
    std::memset(canary, 0xA5, sizeof canary);
    if (vbe2) std::memcpy(canary, "VBE2", 4);
    Plat_CopyTo(buf, canary, sizeof canary);
    RealRegs r = Regs(0x4F00, 0, 0, 0, seg, 0);
    EXPECT_EQ(Plat_RealInt(0x10, &r), 1);
    s.infoAx = AX(r);
    Plat_CopyFrom(s.info, buf, 512);
    if (s.infoAx != 0x004F) return s;
    std::uint32_t far;
    std::memcpy(&far, s.info + 14, 4);
    std::uint32_t list = (far >> 16) * 16 + (far & 0xFFFF);
    for (int i = 0; i < 200; ++i) {
        std::uint16_t m = Plat_Read16(list + 2 * i);
        if (m == 0xFFFF) break;
        RealRegs q = Regs(0x4F01, 0, m, 0, seg2, 0);
        EXPECT_EQ(Plat_RealInt(0x10, &q), 1);
        if (AX(q) != 0x004F) {
            s.refused.push_back(m);
            continue;
        }
        std::uint8_t b[256];
        Plat_CopyFrom(b, buf2, 256);
        Decoded d;
        d.number = m;
        std::memcpy(&d.attr, b + 0, 2);
        std::memcpy(&d.pitch, b + 16, 2);
        std::memcpy(&d.width, b + 18, 2);
        std::memcpy(&d.height, b + 20, 2);
        d.bpp = b[25];
        d.model = b[27];
        std::memcpy(&d.phys, b + 40, 4);
        std::uint16_t gran, size, winSeg;
        std::memcpy(&gran, b + 4, 2);
        std::memcpy(&size, b + 6, 2);
        std::memcpy(&winSeg, b + 8, 2);
        EXPECT_EQ(gran, 64);
        EXPECT_EQ(size, 64);
        EXPECT_EQ(winSeg, 0xA000);
        s.modes.push_back(d);
    }
    return s;
}

std::vector<vpc::VesaMode> TwelveModes() {
    std::vector<vpc::VesaMode> v;
    for (int i = 0; i < 12; ++i)
        v.push_back({static_cast<std::uint16_t>(0x120 + i), static_cast<std::uint16_t>(320 + 16 * i),
                     static_cast<std::uint16_t>(200 + 8 * i), 8, i % 3 != 0});
    return v;
}

TEST(Vesa, BlocksDecodeToTheConfiguredList) {
    std::vector<vpc::VesaMode> mixed = {
        {0x101, 640, 480, 8, true},        {0x111, 640, 480, 16, true}, {0x103, 800, 600, 8, false},
        {0x105, 1024, 768, 8, true, true}, {0x112, 640, 480, 24, true}, {0x107, 1280, 1024, 8, true}};
    struct Case {
        const char *name;
        std::vector<vpc::VesaMode> modes;  // empty: the default card
        std::uint32_t lfbPhys;
    } cases[] = {
        {"default", {}, 0xE0000000u},
        {"twelve", TwelveModes(), 0xD0000000u},
        {"mixed with a failing info call", mixed, 0xF8000000u},
    };
    for (auto &c : cases) {
        for (bool vbe2 : {true, false}) {
            vpc::Config cfg;
            cfg.modes = c.modes;
            cfg.lfbPhys = c.lfbPhys;
            vpc::Reset(cfg);
            VbeScan s = ScanVbe(vbe2);
            SCOPED_TRACE(std::string(c.name) + (vbe2 ? " VBE2" : " VESA"));
            ASSERT_EQ(s.infoAx, 0x004F);
            EXPECT_TRUE(testbuf::SameBytes(s.info, "VESA", 4));
            EXPECT_EQ(s.info[4] | s.info[5] << 8, 0x0200);
            EXPECT_EQ(s.info[18] | s.info[19] << 8, static_cast<int>(vpc::VideoMemorySize() / 65536));
            std::uint32_t oem, vendor;
            std::memcpy(&oem, s.info + 6, 4);
            std::memcpy(&vendor, s.info + 22, 4);
            EXPECT_FALSE(ReadString(oem).empty());
            if (vbe2) {
                EXPECT_FALSE(ReadString(vendor).empty());
            } else {
                EXPECT_EQ(s.info[256], 0xA5);  // a VBE 1.2 block is 256 bytes long
                EXPECT_EQ(s.info[511], 0xA5);
            }
            std::vector<vpc::VesaMode> want = c.modes.empty() ? vpc::DefaultModes() : c.modes;
            std::size_t k = 0;
            std::vector<std::uint16_t> refusedWant;
            for (auto &m : want) {
                if (m.infoFails) {
                    refusedWant.push_back(m.number);
                    continue;
                }
                ASSERT_LT(k, s.modes.size());
                const Decoded &d = s.modes[k++];
                EXPECT_EQ(d.number, m.number);
                EXPECT_EQ(d.width, m.width);
                EXPECT_EQ(d.height, m.height);
                EXPECT_EQ(d.bpp, m.bpp);
                EXPECT_EQ(d.pitch, m.width * ((m.bpp + 7) / 8));
                EXPECT_EQ((d.attr & 0x80) != 0, m.lfb) << std::hex << m.number;
                EXPECT_EQ(d.attr & 0x11, 0x11);  // supported, graphics
                EXPECT_EQ(d.phys, m.lfb ? c.lfbPhys : 0u);
                EXPECT_EQ(d.model, m.bpp == 8 ? 4 : 6);
            }
            EXPECT_EQ(k, s.modes.size());
            EXPECT_EQ(s.refused, refusedWant);
        }
    }
}

TEST(Vesa, DefaultCardMixesEightBitModesWithDeeperOnes) {
    auto modes = vpc::DefaultModes();
    std::vector<std::uint16_t> eight;
    int deeper = 0;
    for (auto &m : modes) {
        if (m.bpp == 8)
            eight.push_back(m.number);
        else
            ++deeper;
        EXPECT_TRUE(m.lfb);
    }
    EXPECT_EQ(eight, (std::vector<std::uint16_t>{0x100, 0x101, 0x103, 0x105, 0x107}));
    EXPECT_GE(deeper, 6);
    EXPECT_NE(modes.front().bpp, modes[2].bpp);  // mixed, not grouped at the end
}

TEST(Vesa, WithoutTheExtensionEveryFunctionIsUnknown) {
    vpc::Config cfg;
    cfg.vesa = false;
    vpc::Reset(cfg);
    VbeScan s = ScanVbe(true);
    EXPECT_NE(s.infoAx & 0xFF, 0x4F);
    EXPECT_NE(Int10(0x4F01, 0, 0x101) & 0xFF, 0x4F);
    EXPECT_NE(Int10(0x4F02, 0x4101) & 0xFF, 0x4F);
    EXPECT_EQ(vpc::Display().kind, vpc::DisplayKind::Text);
}

TEST(Vesa, ModeSetRefusals) {
    vpc::Config cfg;
    cfg.modes = {{0x101, 640, 480, 8, true}, {0x103, 800, 600, 8, false}, {0x10D, 4000, 4000, 8, true}};
    vpc::Reset(cfg);
    struct Case {
        std::uint16_t bx, ax;
    } cases[] = {
        {0x4103, 0x014F},  // no frame buffer
        {0x4123, 0x014F},  // not listed
        {0x410D, 0x014F},  // larger than video memory
        {0x0103, 0x004F},
        {0x4101, 0x004F},
        {0x4013, 0x014F},  // a BIOS mode has no frame buffer
        {0x0013, 0x004F},
    };
    for (auto &c : cases) EXPECT_EQ(Int10(0x4F02, c.bx), c.ax) << std::hex << c.bx;
    EXPECT_EQ(vpc::Display().kind, vpc::DisplayKind::Vga13);
    EXPECT_EQ(Int10(0x4F05, 0, 0, vpc::VideoMemorySize() / 65536), 0x014F);  // past the memory
    EXPECT_EQ(Int10(0x4F05, 0x0001, 0, 0), 0x014F);                          // window B
}

// ---- video memory ----------------------------------------------------------------------------

TEST(VideoMemory, FrameBufferAndWindowShowTheSameBytes) {
    vpc::Reset();
    const std::uint32_t phys = vpc::CurrentConfig().lfbPhys;
    ASSERT_EQ(Int10(0x4F02, 0x4101), 0x004F);
    std::uint32_t lin = 0, again = 0, inside = 0;
    ASSERT_EQ(Plat_MapPhysical(phys, 640 * 480 * 2, &lin), 1);
    ASSERT_EQ(Plat_MapPhysical(phys, 640 * 480 * 2, &again), 1);
    ASSERT_EQ(Plat_MapPhysical(phys + 4096, 100, &inside), 1);
    EXPECT_EQ(again, lin);
    EXPECT_EQ(inside, lin + 4096);
    EXPECT_NE(lin, phys);
    EXPECT_EQ(Plat_Read8(phys), 0xFF);  // the physical address itself is not mapped

    // A whole frame through the frame buffer, read back bank by bank through the window.
    std::vector<std::uint8_t> frame(640 * 480), back(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + (i >> 16));
    Plat_CopyTo(lin, frame.data(), frame.size());
    int banks = 0;
    for (std::size_t off = 0; off < frame.size(); off += 65536, ++banks) {
        ASSERT_EQ(Int10(0x4F05, 0, 0, static_cast<std::uint32_t>(off / 65536)), 0x004F);
        std::size_t n = std::min<std::size_t>(65536, frame.size() - off);
        Plat_CopyFrom(back.data() + off, 0xA0000, n);
    }
    EXPECT_EQ(banks, 5);
    EXPECT_EQ(back, frame);
    EXPECT_TRUE(testbuf::SamePixels(vpc::VideoMemory(), frame.data(), 640, 480));

    // And the other way: bytes through bank 3 appear in the frame buffer, and on display.
    Int10(0x4F05, 0, 0, 3);
    Plat_Write32(0xA0000 + 0x1234, 0xCAFEF00Du);
    EXPECT_EQ(Plat_Read32(lin + 3 * 65536 + 0x1234), 0xCAFEF00Du);
    RealRegs get = Regs(0x4F05, 0x0100);
    Plat_RealInt(0x10, &get);
    EXPECT_EQ(get.edx & 0xFFFF, 3u);
    vpc::DisplayState d = vpc::Display();
    EXPECT_EQ(d.kind, vpc::DisplayKind::Vesa);
    EXPECT_EQ(d.mode, 0x101);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.pixels[3 * 65536 + 0x1234], 0x0D);

    // A mapping larger than the card: the part past video memory is open bus.
    std::uint32_t big = 0;
    ASSERT_EQ(Plat_MapPhysical(phys, vpc::VideoMemorySize() * 2, &big), 1);
    EXPECT_EQ(Plat_Read8(big + 0x1234 + 3 * 65536), 0x0D);
    EXPECT_EQ(Plat_Read32(big + vpc::VideoMemorySize() - 2), 0xFFFF0000u | (vpc::VideoMemory()[vpc::VideoMemorySize() - 1] << 8) |
                                                                    vpc::VideoMemory()[vpc::VideoMemorySize() - 2]);
    std::uint32_t dummy;
    EXPECT_EQ(Plat_MapPhysical(0xB8000, 16, &dummy), 0);  // below 1 MiB
    EXPECT_EQ(Plat_MapPhysical(0xFFFFF000u, 0x2000, &dummy), 0);  // wraps
    EXPECT_EQ(Plat_MapPhysical(phys, 0, &dummy), 0);
}

TEST(VideoMemory, ModeThirteenIsTheWindowAndTextModeTheTextScreen) {
    vpc::Reset();
    vpc::DisplayState d = vpc::Display();
    ASSERT_EQ(d.kind, vpc::DisplayKind::Text);
    EXPECT_EQ(d.width, 80);
    EXPECT_EQ(d.height, 25);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(d.text[2 * i] | d.text[2 * i + 1] << 8, 0x0720) << i;
    Plat_Write16(0xB8000 + 160 * 3 + 2 * 10, 0x1E41);
    EXPECT_EQ(d.text[160 * 3 + 20], 'A');
    Int10(0x0200, 0, 0, (7 << 8) | 12);  // row 7, column 12
    d = vpc::Display();
    EXPECT_EQ(d.cursorX, 12);
    EXPECT_EQ(d.cursorY, 7);
    RealRegs q = Regs(0x0300);
    Plat_RealInt(0x10, &q);
    EXPECT_EQ(q.edx & 0xFFFF, (7u << 8) | 12);

    Int10(0x0013);
    d = vpc::Display();
    ASSERT_EQ(d.kind, vpc::DisplayKind::Vga13);
    EXPECT_EQ(d.width * d.height, 64000);
    EXPECT_EQ(Plat_Read8(0x449), 0x13);
    std::vector<std::uint8_t> img(64000);
    for (int i = 0; i < 64000; ++i) img[i] = static_cast<std::uint8_t>(i % 251);
    Plat_CopyTo(0xA0000, img.data(), img.size());
    EXPECT_TRUE(testbuf::SamePixels(d.pixels, img.data(), 320, 200));

    Int10(0x0003);
    d = vpc::Display();
    EXPECT_EQ(d.kind, vpc::DisplayKind::Text);
    EXPECT_EQ(d.text[160 * 3 + 20], ' ');  // the mode set cleared the screen
    EXPECT_EQ(d.cursorX + d.cursorY, 0);
    Plat_Write8(0xB8000, 'Z');
    Int10(0x0083);  // bit 7: keep the screen
    EXPECT_EQ(vpc::Display().text[0], 'Z');
}

// What a mode set and a new machine clear reads zero again, however it was written: through
// the window in each bank, the frame buffer, a copy that runs from conventional memory into
// the window, a VBE block in DOS memory, the pointer front ends hold, single bytes at the top
// of conventional memory.  The machine clears no more than was written, so every way in must
// count.
bool AllZero(const std::uint8_t *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

std::vector<std::uint8_t> Conv(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint8_t> v(to - from);
    Plat_CopyFrom(v.data(), from, v.size());
    return v;
}

TEST(VideoMemory, ClearedMemoryReadsZeroWhateverWroteIt) {
    const std::vector<std::uint8_t> ones(0x30000, 0xA5);
    struct Way {
        const char *what;
        std::function<void()> write;
    } ways[] = {
        {"window, last bank",
         [&] {
             Int10(0x4F05, 0, 0, vpc::VideoMemorySize() / 65536 - 1);
             Plat_Write8(0xAFFFF, 1);
         }},
        {"window, block", [&] { Plat_CopyTo(0xA0000, ones.data(), 0x10000); }},
        {"frame buffer, its end",
         [&] {
             std::uint32_t lin = 0;
             ASSERT_EQ(Plat_MapPhysical(vpc::CurrentConfig().lfbPhys, vpc::VideoMemorySize(), &lin),
                       1);
             Plat_CopyTo(lin + vpc::VideoMemorySize() - 0x20000, ones.data(), 0x20000);
             Plat_Write32(lin + vpc::VideoMemorySize() - 4, 0xFFFFFFFFu);
         }},
        {"conventional into the window", [&] { Plat_CopyTo(0x90000, ones.data(), 0x20000); }},
        {"VBE block",
         [&] {
             std::uint16_t seg = 0;
             ASSERT_EQ(Plat_AllocDos(0x1000, &seg, nullptr), 1);
             RealRegs r = Regs(0x4F00, 0, 0, 0, seg, 0xFE00);
             Plat_RealInt(0x10, &r);
         }},
        {"the front ends' pointer", [&] { vpc::VideoMemory()[vpc::VideoMemorySize() - 1] = 9; }},
        {"bytes at the top",
         [&] {
             Plat_Write8(0x9FFFF, 7);
             Plat_Write16(0x9FFFC, 0x0707);
         }},
    };
    for (const Way &w : ways) {
        vpc::Reset();
        const std::vector<std::uint8_t> fresh = Conv(0x500, 0xA0000);
        ASSERT_TRUE(AllZero(fresh.data(), fresh.size()));
        ASSERT_EQ(Int10(0x4F02, 0x4101), 0x004F);  // 640x480 with the frame buffer
        w.write();
        ASSERT_FALSE(AllZero(vpc::Display().pixels, vpc::VideoMemorySize()) &&
                     AllZero(Conv(0x500, 0xA0000).data(), 0xA0000 - 0x500))
            << w.what << " wrote nothing";
        for (int mode : {0x0013, 0x4F02}) {
            w.write();
            if (mode == 0x0013) {
                Int10(0x0013);
            } else {
                Int10(0x4F02, 0x0101);
            }
            EXPECT_TRUE(AllZero(vpc::Display().pixels, vpc::VideoMemorySize()))
                << w.what << ", mode " << mode;
        }
        w.write();
        vpc::Reset();
        EXPECT_TRUE(AllZero(vpc::Display().pixels, vpc::VideoMemorySize()))
            << w.what << ", new machine";
        EXPECT_EQ(Conv(0x500, 0xA0000), fresh) << w.what << ", new machine";
    }
    // A mode set that keeps video memory keeps it.
    vpc::Reset();
    Int10(0x0013);
    Plat_Write8(0xA0000 + 100, 3);
    Int10(0x0093);
    EXPECT_EQ(vpc::Display().pixels[100], 3);
}

// The ROM is built again for each machine: a shorter mode list leaves nothing of a longer one.
TEST(VideoMemory, TheRomHoldsOnlyTheModesOfItsMachine) {
    vpc::Config many;
    for (std::uint16_t m = 0x100; m < 0x180; ++m) many.modes.push_back({m, 320, 200, 8, false});
    vpc::Reset(many);
    vpc::Config one;
    one.modes = {{0x101, 640, 480, 8, true}};
    vpc::Reset(one);
    std::vector<std::uint8_t> rom(0x8000);
    Plat_CopyFrom(rom.data(), 0xC0000, rom.size());
    EXPECT_EQ(rom[0x200] | rom[0x201] << 8, 0x101);
    EXPECT_EQ(rom[0x202] | rom[0x203] << 8, 0xFFFF);
    EXPECT_TRUE(AllZero(rom.data() + 0x204, 0x1000 - 0x204));
    EXPECT_TRUE(AllZero(rom.data() + 0x1800, 0x8000 - 0x1800));
    EXPECT_EQ(std::memcmp(rom.data() + 0x1000, vpc::RomFont8x8(), 2048), 0);
}

TEST(VideoMemory, FontInformationPointsAtTheRomFont) {
    vpc::Reset();
    for (int half : {0, 1}) {
        RealRegs r = Regs(0x1130, half ? 0x0400 : 0x0300);
        ASSERT_EQ(Plat_RealInt(0x10, &r), 1);
        EXPECT_EQ(r.es, 0xC000);
        std::uint32_t a = r.es * 16u + (r.ebp & 0xFFFF);
        std::uint8_t glyphs[1024];
        Plat_CopyFrom(glyphs, a, sizeof glyphs);
        EXPECT_TRUE(testbuf::SameBytes(glyphs, vpc::RomFont8x8() + 1024 * half, 1024));
    }
    int lit = 0;  // the glyph of 'A' is not blank
    for (int i = 0; i < 8; ++i) lit += vpc::RomFont8x8()[8 * 'A' + i] != 0;
    EXPECT_GT(lit, 3);
    Plat_Write8(0xC1000 + 8 * 'A', 0x00);  // the ROM ignores writes
    EXPECT_EQ(Plat_Read8(0xC1000 + 8 * 'A'), vpc::RomFont8x8()[8 * 'A']);
}

// ---- open bus ------------------------------------------------------------------------------

TEST(OpenBus, BackedRunsStopAtTheFirstGap) {
    vpc::Reset();
    std::uint32_t lfb = 0;
    ASSERT_EQ(Plat_MapPhysical(vpc::CurrentConfig().lfbPhys, 0x10000, &lfb), 1);
    struct { std::uint32_t addr, n, want; } cases[] = {
        {0, 16, 16},
        {0x9FFF8, 16, 16},          // conventional memory runs on into the window
        {0xAFFF8, 16, 8},           // the window ends, nothing until the text screen
        {0xB0000, 16, 0},
        {0xBFFF0, 32, 32},          // text screen, then the ROM
        {0xC7FF0, 256, 16},
        {lfb + 0xFFF0, 256, 16},    // the end of the mapping
        {0xFFFFFFF0u, 256, 0},
        {0xFFFFFFF0u, 0, 0},
    };
    for (auto &c : cases) EXPECT_EQ(Plat_Backed(c.addr, c.n), c.want) << std::hex << c.addr;
}

TEST(OpenBus, UnbackedAddressesReadFFAndDropWrites) {
    vpc::Reset();
    std::uint32_t addrs[] = {0xB0000, 0xB7FF0, 0xC8000, 0xFFFFF, 0x100000, 0x3FFFFFFF,
                             0x40000000, 0xDEADBEEF, 0xE0000000u, 0xFFFFFFFCu, 0xFFFFFFFFu};
    for (std::uint32_t a : addrs) {
        Plat_Write32(a, 0x12345678);
        Plat_Write8(a, 0x00);
        EXPECT_EQ(Plat_Read8(a), 0xFF) << std::hex << a;
        EXPECT_EQ(Plat_Read16(a), 0xFFFF) << std::hex << a;
        EXPECT_EQ(Plat_Read32(a), 0xFFFFFFFFu) << std::hex << a;
    }
    // Straddling accesses take each byte from where it lives; nothing wraps past 4 GiB.
    Plat_Write32(0, 0x11223344);
    EXPECT_EQ(Plat_Read32(0xFFFFFFFEu), 0xFFFFFFFFu);
    Plat_Write16(0xAFFFE, 0xBEEF);
    Plat_Write32(0xAFFFE, 0x01020304);  // the top half falls off the window
    EXPECT_EQ(Plat_Read32(0xAFFFE), 0xFFFF0304u);
    Plat_Write32(0x9FFFE, 0xA1B2C3D4);  // conventional memory into the window
    EXPECT_EQ(Plat_Read32(0x9FFFE), 0xA1B2C3D4u);
    EXPECT_EQ(vpc::VideoMemory()[1], 0xA1);
    EXPECT_EQ(Plat_Read32(0xC7FFE), 0xFFFF0000u | Plat_Read16(0xC7FFE));

    // One block copy across every kind of memory.
    const std::uint32_t from = 0x9F000, to = 0x101000;
    std::vector<std::uint8_t> src(to - from, 0x5A), got(to - from);
    Plat_CopyTo(from, src.data(), src.size());
    Plat_CopyFrom(got.data(), from, got.size());
    auto at = [&](std::uint32_t a) { return got[a - from]; };
    EXPECT_EQ(at(0x9F000), 0x5A);
    EXPECT_EQ(at(0xA0000 + 0xFFFF), 0x5A);
    EXPECT_EQ(at(0xB0000), 0xFF);
    EXPECT_EQ(at(0xB8000), 0x5A);
    EXPECT_EQ(at(0xC0000), 0x55);  // ROM kept its signature
    EXPECT_EQ(at(0xC8000), 0xFF);
    EXPECT_EQ(at(0x100FFF), 0xFF);

    // Copies that run off the top of the address space.
    std::vector<std::uint8_t> big(0x30000, 0x77), out(0x30000, 0);
    Plat_CopyTo(0xFFFF0000u, big.data(), big.size());
    Plat_CopyFrom(out.data(), 0xFFFF0000u, out.size());
    for (auto b : out) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(Plat_Read32(0), 0x11223344u);
}

// ---- keyboard --------------------------------------------------------------------------------

struct Seen {
    std::vector<std::uint8_t> bytes;
    int depth = 0, maxDepth = 0;
    bool eoi = true, nest = false;
} seen;

void Handler() {
    ++seen.depth;
    if (seen.depth > seen.maxDepth) seen.maxDepth = seen.depth;
    Plat_Cli();
    seen.bytes.push_back(Plat_In8(0x60));
    if (seen.eoi) Plat_Out8(0x20, 0x20);
    Plat_Sti();  // must not deliver the next byte from in here
    if (seen.nest) Plat_In8(0x3DA);
    --seen.depth;
}

PlatVector InstallHandler() {
    PlatVector old{}, mine{Handler, Plat_CodeSel()};
    EXPECT_EQ(Plat_GetVector(9, &old), 1);
    EXPECT_EQ(Plat_SetVector(9, &mine), 1);
    return old;
}

TEST(Keyboard, OneByteReachesTheHandlerPerInterruptOnlyWhileEnabled) {
    vpc::Reset();
    seen = Seen();
    InstallHandler();
    Plat_Cli();
    for (std::uint8_t b : {0x1E, 0x9E, 0xE0, 0x48}) vpc::QueueScan(b);
    vpc::DeliverInterrupts();
    Plat_In8(0x3DA);
    Plat_FramePresented();
    EXPECT_TRUE(seen.bytes.empty());
    EXPECT_EQ(vpc::PendingScans(), 4u);

    // Without an end of interrupt the controller holds the rest back.
    seen.eoi = false;
    Plat_Sti();
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{0x1E}));
    Plat_Sti();
    Plat_FramePresented();
    EXPECT_EQ(seen.bytes.size(), 1u);
    seen.eoi = true;
    seen.nest = true;
    Plat_Out8(0x20, 0x20);
    Plat_FramePresented();
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{0x1E, 0x9E, 0xE0, 0x48}));
    EXPECT_EQ(seen.maxDepth, 1);
    EXPECT_EQ(vpc::PendingScans(), 0u);

    // A masked IRQ 1 waits too; every delivery point then delivers.
    struct Point {
        const char *name;
        void (*fire)();
    } points[] = {{"sti", [] { Plat_Sti(); }},
                  {"3DAh", [] { Plat_In8(0x3DA); }},
                  {"frame", [] { Plat_FramePresented(); }},
                  {"deliver", [] { vpc::DeliverInterrupts(); }}};
    for (auto &p : points) {
        seen.bytes.clear();
        Plat_Out8(0x21, 0x02);
        vpc::QueueScan(0x2C);
        Plat_Sti();
        EXPECT_TRUE(seen.bytes.empty()) << p.name;
        Plat_Out8(0x21, 0x00);
        p.fire();
        EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{0x2C})) << p.name;
    }
}

TEST(Keyboard, VectorsAreCheckedAndTheFrameHookRunsAfterDelivery) {
    vpc::Reset();
    PlatVector bios{};
    ASSERT_EQ(Plat_GetVector(9, &bios), 1);
    EXPECT_NE(bios.fn, nullptr);
    EXPECT_NE(bios.sel, 0);
    PlatVector bad{nullptr, Plat_CodeSel()}, badSel{Handler, 0x1234}, ok{Handler, Plat_CodeSel()};
    EXPECT_EQ(Plat_SetVector(9, &bad), 0);
    EXPECT_EQ(Plat_SetVector(9, &badSel), 0);
    EXPECT_EQ(Plat_SetVector(256, &ok), 0);
    EXPECT_EQ(Plat_GetVector(-1, &bios), 0);
    ASSERT_EQ(Plat_SetVector(9, &ok), 1);

    seen = Seen();
    std::size_t atHook = 99;
    vpc::SetFrameHook([&] { atHook = seen.bytes.size(); });
    vpc::QueueScan(0x10);
    std::uint64_t f = vpc::FramesPresented();
    Plat_FramePresented();
    EXPECT_EQ(vpc::FramesPresented(), f + 1);
    EXPECT_EQ(atHook, 1u);
    vpc::SetFrameHook(nullptr);
    Plat_FramePresented();
}

std::uint16_t Int16(std::uint32_t ax, std::uint16_t *flags = nullptr) {
    RealRegs r = Regs(ax);
    EXPECT_EQ(Plat_RealInt(0x16, &r), 1);
    if (flags) *flags = r.flags;
    return AX(r);
}

TEST(Keyboard, BiosBufferServesInt16WhileTheProgramHasNoHandler) {
    vpc::Reset();
    PlatVector old = InstallHandler();
    ASSERT_EQ(Plat_SetVector(9, &old), 1);  // handler removed again: the BIOS is back
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint16_t key;  // 0: no keystroke
    } cases[] = {
        {{0x1E, 0x9E}, 0x1E61},                     // a
        {{0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41},         // Shift+a
        {{0x36, 0x03, 0x83, 0xB6}, 0x0340},         // right Shift+2 = @
        {{0x1C, 0x9C}, 0x1C0D},                     // Enter
        {{0x01}, 0x011B},                           // Esc
        {{0xE0, 0x48, 0xE0, 0xC8}, 0x48E0},         // grey Up
        {{0x48, 0xC8}, 0x4800},                     // keypad Up
        {{0xE0, 0x1C}, 0xE00D},                     // grey Enter
        {{0x3A, 0xBA, 0x10, 0x3A, 0xBA}, 0x1051},   // Caps Lock on, q, Caps Lock off
        {{0x1D, 0x2E, 0x9D}, 0x2E03},               // Ctrl+c
        {{0x3B}, 0x3B00},                           // F1
        {{0x58}, 0x8600},                           // F12
        {{0x2A, 0x0F, 0xAA}, 0x0F00},               // Shift+Tab
        {{0x29}, 0x2960},                           // `
        {{0x2A, 0xAA, 0x9E}, 0},                    // only a shift and a release
    };
    for (auto &c : cases) {
        for (auto b : c.bytes) vpc::QueueScan(b);
        vpc::DeliverInterrupts();
        std::uint16_t flags = 0;
        std::uint16_t peek = Int16(0x1100, &flags);
        EXPECT_EQ(peek, c.key) << std::hex << c.key;
        EXPECT_EQ((flags & kFlagZero) != 0, c.key == 0) << std::hex << c.key;
        EXPECT_EQ(Int16(0x1000), c.key) << std::hex << c.key;
        Int16(0x1100, &flags);
        EXPECT_NE(flags & kFlagZero, 0);
    }
    // The old read hides the grey marker; a read with nothing coming gives 0 at once.
    vpc::QueueScan(0xE0);
    vpc::QueueScan(0x50);
    EXPECT_EQ(Int16(0x0000), 0x5000);
    EXPECT_EQ(Int16(0x1000), 0);

    // The buffer holds 15 keystrokes; more are lost.
    for (int i = 0; i < 20; ++i) vpc::QueueScan(0x1F);
    int n = 0;
    while (Int16(0x1000) == 0x1F73) ++n;
    EXPECT_EQ(n, 15);

    // A waiting read lets the front end queue keys.
    int calls = 0;
    vpc::SetKeyWaitHook([&] {
        if (++calls > 3) return false;
        if (calls == 3) vpc::QueueScan(0x30);
        return true;
    });
    EXPECT_EQ(Int16(0x1000), 0x3062);
    EXPECT_EQ(calls, 3);
    vpc::SetKeyWaitHook(nullptr);

    // While the program's handler is installed the BIOS sees nothing, and does not wait for
    // what can never come.
    seen = Seen();
    InstallHandler();
    vpc::QueueScan(0x1E);
    calls = 0;
    vpc::SetKeyWaitHook([&] {
        vpc::QueueScan(0x1F);
        return ++calls < 1000;
    });
    EXPECT_EQ(Int16(0x1000), 0);
    EXPECT_EQ(calls, 0);
    vpc::SetKeyWaitHook(nullptr);
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{0x1E}));
}

// ---- clock --------------------------------------------------------------------------------

std::uint32_t Ticks() { return Plat_Read32(0x46C); }

TEST(Clock, VirtualTickCountFollowsThePit) {
    vpc::Reset();
    EXPECT_EQ(Ticks(), 0u);
    double t0 = vpc::ClockSeconds();
    Ticks();
    EXPECT_NEAR(vpc::ClockSeconds() - t0, 1e-6, 1e-12);
    Plat_Read8(0x46D);
    Plat_Rdtsc();
    Plat_In8(0x3DA);
    EXPECT_NEAR(vpc::ClockSeconds() - t0, 4e-6, 1e-12);
    // Nothing else moves it.
    Plat_Read32(0x468);
    Plat_Read32(0x470);
    Plat_Write8(0x500, 1);
    Plat_FramePresented();
    Plat_In8(0x3C9);
    EXPECT_NEAR(vpc::ClockSeconds() - t0, 4e-6, 1e-12);

    struct Case {
        double at;
        std::uint32_t ticks;
    } cases[] = {{1.0, 18}, {10.0, 182}, {3600.0, 65543}, {86399.0, 1573024}, {86400.5, 11}};
    for (auto &c : cases) {
        vpc::Reset();
        vpc::AdvanceClock(c.at);
        EXPECT_EQ(Ticks(), c.ticks) << c.at;
        EXPECT_EQ(Plat_Read8(0x470), c.at > 86400 ? 1 : 0) << c.at;
    }
    // The program may set the count; it runs on from there.
    vpc::Reset();
    Plat_Write32(0x46C, 1000);
    EXPECT_EQ(Ticks(), 1000u);
    vpc::AdvanceClock(1.0);
    EXPECT_EQ(Ticks(), 1018u);
    RealRegs r = Regs(0x0000);
    ASSERT_EQ(Plat_RealInt(0x1A, &r), 1);
    EXPECT_EQ(((r.ecx & 0xFFFF) << 16) | (r.edx & 0xFFFF), 1018u);

    vpc::Config cfg;
    cfg.tscHz = 2000000000ull;
    vpc::Reset(cfg);
    vpc::AdvanceClock(0.25);
    EXPECT_EQ(Plat_Rdtsc(), 500002000ull);  // the read itself took 1 us
}

TEST(Clock, RetraceBitRunsAtSeventyHertz) {
    // Read by read at 1 us each: the machine's reference timing, which a waiting poll matches.
    vpc::Config ref;
    ref.pollWait = false;
    vpc::Reset(ref);
    int edges = 0, set = 0;
    bool prev = false;
    const int reads = 1000000;  // one second: each read is 1 us
    for (int i = 0; i < reads; ++i) {
        bool r = Plat_In8(0x3DA) & 0x08;
        set += r;
        edges += r && !prev;
        prev = r;
    }
    EXPECT_EQ(edges, 70);
    EXPECT_NEAR(static_cast<double>(set) / reads, 45.0 / 449.0, 0.001);

    // Waiting for the start of a retrace lands on the frame's retrace line.
    for (int frame = 0; frame < 3; ++frame) {
        while (Plat_In8(0x3DA) & 0x08) {}
        while (!(Plat_In8(0x3DA) & 0x08)) {}
        double t = vpc::ClockSeconds() * 70.0;
        double phase = t - static_cast<long long>(t);
        EXPECT_NEAR(phase, 404.0 / 449.0, 1e-4);
    }
}

// The program's retrace wait (gfx/vid.cpp): out of any retrace it is in, then into the next.
void WaitRetrace() {
    while (Plat_In8(0x3DA) & 0x08) {}
    while (!(Plat_In8(0x3DA) & 0x08)) {}
}

// Everything a run can observe of the clock: TSC readings (1 ns per count), tick counts and
// what single looks at the status port answer, around waits of every shape.
std::vector<std::uint64_t> ClockTrace(bool pollWait, std::uint64_t startNs, std::uint64_t *reads) {
    vpc::Config cfg;
    cfg.pollWait = pollWait;
    vpc::Reset(cfg);
    if (startNs) vpc::AdvanceClock(static_cast<double>(startNs) / 1e9);
    std::vector<std::uint64_t> out;
    for (int frame = 0; frame < 6; ++frame) {
        WaitRetrace();
        out.push_back(Plat_Rdtsc());
        out.push_back(Plat_In8(0x3DA));  // looks after the wait: two in a row are not a poll
        out.push_back(Plat_In8(0x3DA));
        out.push_back(Plat_Rdtsc());
        if (frame == 2) {
            while (Plat_In8(0x3DA) & 0x08) {}  // only the end of the retrace
            out.push_back(Plat_Rdtsc());
        }
        if (frame == 4) {
            while (!(Plat_In8(0x3DA) & 0x01)) {}  // a horizontal blank: bit 0 is never waited for
            out.push_back(Plat_Rdtsc());
        }
        for (int i = 0; i < 3; ++i) {  // looks between other reads of the clock
            out.push_back(Plat_In8(0x3DA));
            out.push_back(Plat_Read32(0x46C));
        }
        out.push_back(Plat_Rdtsc());
    }
    *reads = vpc::StatusReads();
    return out;
}

TEST(Clock, WaitingPollLandsOnTheNanosecondThatMicrosecondStepsReach) {
    // Around the first retrace's start (line 404: 12853962 ns) and end (line 449: 14285715 ns),
    // and far into a run.
    const std::uint64_t edge = 12853962, end = 14285715;
    const std::uint64_t starts[] = {0,           1,         edge - 1001, edge - 1000, edge - 999, edge - 1,
                                    edge,        edge + 1,  edge + 999,  end - 1001,  end - 1000, end - 1,
                                    end,         end + 1,   7000000,     86400500000123ull,
                                    1234567890123ull};
    for (std::uint64_t start : starts) {
        std::uint64_t refReads = 0, reads = 0;
        const std::vector<std::uint64_t> ref = ClockTrace(false, start, &refReads);
        const std::vector<std::uint64_t> got = ClockTrace(true, start, &reads);
        EXPECT_EQ(got, ref) << "start " << start;
        EXPECT_GT(refReads, 6 * 10000u) << start;  // the reference polls its way there
        EXPECT_LT(reads, refReads / 100) << start;
    }
}

// Everything a run can observe of the clock around waits for the next BIOS tick of every
// shape: through each width of read, through INT 1Ah, after the program wrote the count,
// across midnight, and looks that are not polls.
std::vector<std::uint64_t> TickTrace(bool pollWait, std::uint64_t startNs, std::uint64_t *reads) {
    vpc::Config cfg;
    cfg.pollWait = pollWait;
    vpc::Reset(cfg);
    if (startNs) vpc::AdvanceClock(static_cast<double>(startNs) / 1e9);
    std::vector<std::uint64_t> out;
    auto note = [&](std::uint64_t v) {
        out.push_back(v);
        out.push_back(Plat_Rdtsc());
    };
    auto int1a = [] {
        RealRegs r = Regs(0x0000);
        EXPECT_EQ(Plat_RealInt(0x1A, &r), 1);
        return (r.ecx & 0xFFFF) << 16 | (r.edx & 0xFFFF) | std::uint64_t(r.eax & 0xFF) << 32;
    };
    for (int round = 0; round < 3; ++round) {
        std::uint32_t t = Plat_Read32(0x46C);  // the timer's calibration, as the program does it
        while (Plat_Read32(0x46C) == t) {}
        note(Plat_Read32(0x46C));
        const std::uint8_t b = Plat_Read8(0x46C);
        while (Plat_Read8(0x46C) == b) {}
        note(Plat_Read8(0x46C));
        std::uint16_t w = Plat_Read16(0x46C);
        while (Plat_Read16(0x46C) == w) {}
        note(w);
        std::uint8_t four[4], again[4];
        Plat_CopyFrom(four, 0x46C, 4);
        do Plat_CopyFrom(again, 0x46C, 4);
        while (std::memcmp(four, again, 4) == 0);
        note(again[0]);
        const std::uint64_t r = int1a();
        while ((int1a() & 0xFFFFFFFF) == (r & 0xFFFFFFFF)) {}
        note(int1a());
        // The program sets the count and waits from there.
        Plat_Write32(0x46C, 0x1800AFu - round);
        t = Plat_Read32(0x46C);
        while (Plat_Read32(0x46C) == t) {}
        note(Plat_Read32(0x46C));
        note(Plat_Read8(0x470));
        // Looks between other reads of the clock, then two looks in a row: not polls.
        for (int i = 0; i < 4; ++i) {
            note(Plat_Read32(0x46C));
            note(Plat_In8(0x3DA));
        }
        note(Plat_Read32(0x46C));
        note(Plat_Read32(0x46C));
        // Reads of the two halves in turn are not one read repeated.
        for (int i = 0; i < 3; ++i) {
            note(Plat_Read16(0x46C));
            note(Plat_Read16(0x46E));
        }
    }
    *reads = vpc::TickReads();
    return out;
}

TEST(Clock, TickPollLandsOnTheNanosecondThatMicrosecondStepsReach) {
    // The first tick is due at 54925401 ns; a day of ticks at 86400 s and a bit.
    const std::uint64_t edge = 54925401, day = 86400002107ull;
    const std::uint64_t starts[] = {0,
                                    1,
                                    edge - 2001,
                                    edge - 1001,
                                    edge - 1000,
                                    edge - 999,
                                    edge - 1,
                                    edge,
                                    edge + 1,
                                    edge + 999,
                                    day - 54000000,
                                    day - 1000,
                                    3600000000123ull,
                                    1234567890123ull};
    for (std::uint64_t start : starts) {
        std::uint64_t refReads = 0, reads = 0;
        const std::vector<std::uint64_t> ref = TickTrace(false, start, &refReads);
        const std::vector<std::uint64_t> got = TickTrace(true, start, &reads);
        EXPECT_EQ(got, ref) << "start " << start;
        EXPECT_GT(refReads, 3 * 6 * 10000u) << start;  // the reference polls its way there
        EXPECT_LT(reads, 3 * 200u) << start;
    }
}

TEST(Clock, VirtualFrameTakesAFewStatusReadsAtSeventyHertz) {
    vpc::Reset();
    vpc::AdvanceClock(0.003);
    WaitRetrace();
    std::uint64_t t0 = Plat_Rdtsc();
    for (int frame = 0; frame < 70; ++frame) {
        const std::uint64_t before = vpc::StatusReads();
        Plat_Read32(0x46C);  // the frame's own work reads the clock
        WaitRetrace();
        EXPECT_LE(vpc::StatusReads() - before, 5u) << frame;
        EXPECT_NE(Plat_In8(0x3DA) & 0x08, 0) << frame;  // the retrace it waited for
        Plat_Rdtsc();
    }
    // 70 frames are one second of the machine's time.
    EXPECT_NEAR(static_cast<double>(Plat_Rdtsc() - t0) / 1e9, 1.0, 1e-4);
    // A frame that ends inside the retrace waits for the next one all the same.
    const std::uint64_t before = vpc::StatusReads();
    WaitRetrace();
    EXPECT_LE(vpc::StatusReads() - before, 5u);
    EXPECT_NEAR(static_cast<double>(Plat_Rdtsc() - t0) / 1e9, 71.0 / 70.0, 1e-4);
}

TEST(Clock, RealPollSleepsUntilJustBeforeTheEdgeAndSeesTheRetrace) {
    vpc::Config cfg;
    cfg.clock = vpc::ClockKind::Real;
    const double margin = 20e-6, period = 1.0 / 70.0, into = 404.0 / 449.0 * period,
                 retrace = 45.0 / 449.0 * period;
    // The start of the retrace of the frame that time t is in, from the timing: 70 frames a
    // second, the retrace the last 45 of each frame's 449 lines.  Out of the retrace that is
    // the edge ahead; a host that stalled the test into the retrace gives its start.
    auto nextStart = [&](double t) {
        double n = std::floor(t / period);
        return n * period + into;
    };
    // A wait that overslept the whole retrace (a loaded host) moves the display's phase on, so
    // the frames after it keep another timing: the machine is then reset and the count of
    // frames goes on from a new start, for up to a minute of a host that is away that often.
    int slept = 0, checked = 0;
    timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    while (checked < 12 && clock_gettime(CLOCK_MONOTONIC, &t) == 0 && t.tv_sec - t0.tv_sec < 60) {
        vpc::Reset(cfg);
        bool away = false;
        for (bool counted = false; checked < 12 && !away; counted = true) {
            while (Plat_In8(0x3DA) & 0x08) {}
            const std::uint64_t before = vpc::StatusReads();
            timespec c0, c1;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            const double from = vpc::ClockSeconds(), edge = nextStart(from);
            while (!(Plat_In8(0x3DA) & 0x08)) {}
            const double seen = vpc::ClockSeconds();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            away = seen - edge > retrace;
            if (!counted) continue;  // the first wait after the reset only finds the timing
            EXPECT_LE(vpc::StatusReads() - before, 5u) << checked;
            // The wait returned with the retrace due, no earlier than the margin before it (it
            // spins the margin itself), and in that retrace (1.43 ms long) unless the host was
            // away.
            EXPECT_GE(seen, edge - margin) << checked;
            EXPECT_GE(seen, edge - 1e-6) << checked;
            // A long wait was slept, not spun.
            const double cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
            if (seen - from > 5e-3) {
                EXPECT_LT(cpu, 0.5 * (seen - from)) << checked;
                ++slept;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12);
    EXPECT_GT(slept, 0);
}

TEST(Clock, AfterRetraceDueThePollFindsItsEdgeAtOnce) {
    for (double at : {0.0, 0.005, 0.0133, 0.0500}) {
        vpc::Reset();
        vpc::AdvanceClock(at);
        const std::uint64_t t0 = Plat_Rdtsc();
        vpc::RetraceDue();
        WaitRetrace();
        const std::uint64_t t1 = Plat_Rdtsc();
        EXPECT_LE(t1 - t0, 20000u) << at;  // a few reads of 1 us each, not a frame's wait
        EXPECT_NE(Plat_In8(0x3DA) & 0x08, 0) << at;
        // The display runs on at 70 Hz from its new phase; the clock itself was not moved.
        WaitRetrace();
        EXPECT_NEAR(static_cast<double>(Plat_Rdtsc() - t1) / 1e9, 1.0 / 70.0, 1e-4) << at;
        vpc::RetraceDue();
        const std::uint64_t before = vpc::StatusReads();
        WaitRetrace();
        EXPECT_LE(vpc::StatusReads() - before, 6u) << at;
    }
}

// Plat_Now as a time_t, through the local time it gives.
std::time_t PlatStamp() {
    PlatTime t;
    Plat_Now(&t);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(Clock, DateStartsAtTheRealTimeAndRunsOnTheMachineClock) {
    vpc::Reset();
    std::time_t a = PlatStamp();
    EXPECT_LE(std::abs(static_cast<long>(a - std::time(nullptr))), 2);
    vpc::AdvanceClock(7200.0);
    EXPECT_NEAR(static_cast<double>(PlatStamp() - a), 7200.0, 2.0);
}

// On the real clock the date is the wall clock's to the second, also when the wall clock's
// second turns over sooner after start-up than a whole second of the machine's clock.
TEST(Clock, RealDateIsTheWallClockAsItReads) {
    vpc::Config cfg;
    cfg.clock = vpc::ClockKind::Real;
    for (int round = 0; round < 3; ++round) {
        vpc::Reset(cfg);
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start) {
            timespec ts = {0, 1000000};
            nanosleep(&ts, nullptr);
        }
        const std::time_t before = std::time(nullptr);
        const std::time_t got = PlatStamp();
        const std::time_t after = std::time(nullptr);
        EXPECT_GE(got, before) << round;
        EXPECT_LE(got, after) << round;
    }
}

// ---- processor ----------------------------------------------------------------------------

TEST(Processor, CpuidFollowsTheConfiguration) {
    struct Case {
        bool cpuid, tsc;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (auto &c : cases) {
        vpc::Config cfg;
        cfg.cpuid = c.cpuid;
        cfg.tsc = c.tsc;
        vpc::Reset(cfg);
        EXPECT_EQ(Plat_HasCpuid(), c.cpuid ? 1 : 0);
        std::uint32_t r[4] = {9, 9, 9, 9};
        Plat_Cpuid(0, r);
        char vendor[13] = {};
        std::memcpy(vendor, &r[1], 4);
        std::memcpy(vendor + 4, &r[3], 4);
        std::memcpy(vendor + 8, &r[2], 4);
        if (!c.cpuid) {
            EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0u);
            continue;
        }
        EXPECT_GE(r[0], 1u);
        EXPECT_EQ(std::strlen(vendor), 12u);
        Plat_Cpuid(1, r);
        EXPECT_EQ((r[3] & 0x10) != 0, c.tsc);
    }
}

// ---- DPMI ------------------------------------------------------------------------------------

TEST(Dpmi, DescriptorsDecodeBaseLimitAndGranularity) {
    vpc::Reset();
    struct Case {
        std::uint8_t d[8];
        int ok;
        std::uint32_t base, limit;
    } cases[] = {
        {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF2, 0xCF, 0x00}, 1, 0, 0xFFFFFFFFu},
        {{0xFF, 0x0F, 0x00, 0x00, 0x01, 0xF2, 0x40, 0x00}, 1, 0x10000, 0xFFF},
        {{0x00, 0x00, 0x34, 0x12, 0x00, 0xF2, 0x80, 0x56}, 1, 0x56001234u, 0xFFF},
        {{0x21, 0x43, 0x00, 0x80, 0x0B, 0xFA, 0x05, 0x00}, 1, 0xB8000, 0x54321},
        {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x82, 0x00, 0x00}, 0, 0, 0},  // a system descriptor
        {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0x00, 0x00}, 0, 0, 0},  // privilege level 0
    };
    for (auto &c : cases) {
        std::uint16_t sel = Plat_AllocLdt(1);
        ASSERT_NE(sel, 0);
        EXPECT_EQ(Plat_SegLimit(sel), 0u);
        EXPECT_EQ(Plat_SetDescriptor(sel, c.d), c.ok);
        if (!c.ok) continue;
        std::uint32_t base = 1, limit = 1;
        ASSERT_EQ(vpc::DescriptorOf(sel, &base, &limit), 1);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(Plat_SegLimit(sel), c.limit);
    }
    std::uint16_t three = Plat_AllocLdt(3);
    ASSERT_NE(three, 0);
    EXPECT_EQ(vpc::DescriptorOf(three + 16, nullptr, nullptr), 1);
    EXPECT_EQ(Plat_AllocLdt(0), 0);
    EXPECT_EQ(Plat_AllocLdt(1000), 0);
    const std::uint8_t flat[8] = {0xFF, 0xFF, 0, 0, 0, 0xF2, 0xCF, 0};
    EXPECT_EQ(Plat_SetDescriptor(0x0F07, flat), 0);           // never allocated
    EXPECT_EQ(Plat_SetDescriptor(0x0008, flat), 0);           // not an LDT selector
    EXPECT_EQ(Plat_SetDescriptor(Plat_DataSel(), flat), 0);   // the host's own
    EXPECT_EQ(Plat_SegLimit(0x0F07), 0u);
    int n = 0;
    while (Plat_AllocLdt(1)) ++n;
    EXPECT_GT(n, 200);
    EXPECT_EQ(Plat_AllocLdt(1), 0);
}

TEST(Dpmi, RegionGivesTheDataSelectorItsLimit) {
    vpc::Reset();
    EXPECT_EQ(Plat_RegionBase(), nullptr);
    EXPECT_EQ(Plat_TakeRegion(0), nullptr);
    std::uint8_t *p = Plat_TakeRegion(3u << 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(Plat_RegionBase(), p);
    EXPECT_EQ(vpc::RegionBase(), p);
    EXPECT_EQ(vpc::RegionSize(), 3u << 20);
    EXPECT_EQ(Plat_SegLimit(Plat_DataSel()), (3u << 20) - 1);
    // One region per machine: a later take that fits gets it again, a larger one nothing,
    // and the selector keeps the first limit.
    p[5] = 42;
    EXPECT_EQ(Plat_TakeRegion(16), p);
    EXPECT_EQ(Plat_TakeRegion(3u << 20), p);
    EXPECT_EQ(p[5], 42);
    EXPECT_EQ(Plat_TakeRegion((3u << 20) + 1), nullptr);
    EXPECT_EQ(Plat_SegLimit(Plat_DataSel()), (3u << 20) - 1);
    EXPECT_EQ(Plat_RegionBase(), p);
    p[(3u << 20) - 1] = 1;
    vpc::Reset();  // gives it back
    EXPECT_EQ(Plat_RegionBase(), nullptr);
    EXPECT_NE(Plat_TakeRegion(64), nullptr);
    EXPECT_EQ(Plat_SegLimit(Plat_DataSel()), 63u);
}

TEST(Dpmi, AMachineWithoutMemoryRefusesTheRegion) {
    vpc::Config cfg;
    cfg.refuseRegion = true;
    vpc::Reset(cfg);
    EXPECT_EQ(Plat_TakeRegion(64), nullptr);
    EXPECT_EQ(Plat_RegionBase(), nullptr);
    EXPECT_EQ(Plat_SegLimit(Plat_DataSel()), 0u);
    vpc::Reset();
    EXPECT_NE(Plat_TakeRegion(64), nullptr);
}

TEST(Dpmi, DosBlocksAreParagraphAlignedAndRunOut) {
    vpc::Config cfg;
    cfg.dosMemBytes = 0x1000;
    vpc::Reset(cfg);
    std::uint16_t seg = 0, sel = 0, seg2 = 0, sel2 = 0;
    ASSERT_EQ(Plat_AllocDos(32, &seg, &sel), 1);
    ASSERT_EQ(Plat_AllocDos(3, &seg2, &sel2), 1);
    EXPECT_EQ(seg, 0x1000);
    EXPECT_EQ(seg2, 0x1020);
    EXPECT_NE(sel, sel2);
    std::uint32_t base = 0, limit = 0;
    ASSERT_EQ(vpc::DescriptorOf(sel2, &base, &limit), 1);
    EXPECT_EQ(base, 0x10200u);
    EXPECT_EQ(limit, 47u);
    EXPECT_EQ(Plat_AllocDos(0x100 - 35 + 1, &seg, &sel), 0);
    EXPECT_EQ(Plat_AllocDos(0x100 - 35, &seg, &sel), 1);
    EXPECT_EQ(Plat_AllocDos(1, &seg, &sel), 0);
    EXPECT_EQ(Plat_AllocDos(0, &seg, &sel), 0);

    vpc::Reset();  // the whole 576 KiB pool up to the end of conventional memory
    int blocks = 0;
    while (Plat_AllocDos(0x1000, &seg, &sel)) ++blocks;
    EXPECT_EQ(blocks, 9);
    EXPECT_EQ(seg, 0x9000);
    RealRegs r{};
    EXPECT_EQ(Plat_RealInt(0x21, &r), 0);  // nothing behind other interrupts
    EXPECT_EQ(Plat_RealInt(0x10, nullptr), 0);
}

}  // namespace
