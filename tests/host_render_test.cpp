// host_render_test.cpp -- the shared renderer: the DAC's 6-to-8-bit rule, the text screen's
// cells and cursor, mode 13h and VESA frames, refusals, and the buffer kept across frames.

#include "host/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sys/platform.h"

namespace {

// Feeds the shared renderer display states whose bytes the tests chose, then checks the pixels,
// indexes and change results that come back. A test fills vectors for DAC, pixels, text and font,
// points a vpc::DisplayState at them and passes it to the host::Render_ functions. At reads one
// pixel of the resulting frame, and FromDac works out the colour expected there by its own
// arithmetic, so the renderer is not checked against itself. States hold bare pointers into those
// vectors, so the vectors must outlive them, and a later edit of a vector shows through a state
// already built.
struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// gtest finds this by argument-dependent lookup and prints both colours when a comparison of
// Pixels fails.
std::ostream &operator<<(std::ostream &os, const Pixel &p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Rows are packed top to bottom with four bytes a pixel and no padding, so (319,199) of a 320-wide
// frame starts at byte 63999 * 4 = 255996. Nothing is bounds-checked here, which is why callers
// assert the render result and the frame size first.
Pixel At(const host::RenderFrame &f, int x, int y) {
    const std::uint8_t *p = f.rgba.data() + (static_cast<std::size_t>(y) * f.width + x) * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

Pixel FromDac(const std::uint8_t *dac, int index) {
    // Adding 31, half of 63 rounded down, before the integer division rounds to the nearest value:
    // 32 gives (8160 + 31) / 63 = 130. The mask drops the two high bits, so 69 counts as 5 and
    // gives 20.
    auto c = [](int v) { return ((v & 63) * 255 + 31) / 63; };
    return Pixel{c(dac[index * 3]), c(dac[index * 3 + 1]), c(dac[index * 3 + 2]), 255};
}

// The pixel and DAC pointers are stored, not copied. The braces on d{} give the fields not set
// here, such as the text pointer and the cursor, a defined value.
vpc::DisplayState Indexed(vpc::DisplayKind kind, int w, int h, const std::uint8_t *pixels,
                          const std::uint8_t *dac, std::uint16_t mode) {
    vpc::DisplayState d{};
    d.kind = kind;
    d.width = w;
    d.height = h;
    d.mode = mode;
    d.pixels = pixels;
    d.dac = dac;
    return d;
}

TEST(Render, DacComponentsBecomeEightBitByTheRoundedRule) {
    // The last two inputs have bits above the six the DAC uses: 64 + 5 must come out as 5 does,
    // and 255 as 63 does.
    struct Case {
        int c6, c8;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {31, 125}, {32, 130}, {62, 251}, {63, 255},
                 {64 + 5, 20}, {255, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(host::Render_Dac8(static_cast<std::uint8_t>(c.c6)), c.c8) << c.c6;
    // The rule itself, for every 6-bit value: nearest of c * 255 / 63, ties up.
    for (int c = 0; c < 64; ++c) {
        // The fraction reduces to 85c / 21, and an odd divisor cannot produce an exact half, so a
        // tolerance of 0.5 admits just one integer for each c.
        double exact = c * 255.0 / 63.0;
        int v = host::Render_Dac8(static_cast<std::uint8_t>(c));
        EXPECT_LE(std::abs(v - exact), 0.5) << c;
    }
}

TEST(Render, Mode13hPixelsGoThroughTheDac) {
    std::vector<std::uint8_t> dac(768), pixels(320 * 200);
    // Component k of entry n is (22n + 7k) % 64, so red, green and blue differ within each entry
    // and swapped channels would be caught.
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
    // 13 * i alone would repeat every 256 pixels as a byte; mixing in i >> 8 changes the pattern
    // from one such run to the next.
    for (int i = 0; i < 320 * 200; ++i) pixels[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 8));
    host::RenderFrame f;
    ASSERT_EQ(host::Render_Display(Indexed(vpc::DisplayKind::Vga13, 320, 200, pixels.data(),
                                           dac.data(), 0x13),
                                   nullptr, &f),
              1);
    // These have to be fatal: with a smaller frame the loop below would read past the end of rgba.
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    ASSERT_EQ(f.rgba.size(), 320u * 200u * 4u);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(At(f, x, y), FromDac(dac.data(), pixels[y * 320 + x])) << x << "," << y;
}

TEST(Render, VesaFrameKeepsItsSizeAndRowOrderAndReusesTheBuffer) {
    std::vector<std::uint8_t> dac(768), pixels(640 * 480);
    // Red holds the low six bits of the index and green the high six, so no two entries share a
    // colour and a wrong index cannot pass unnoticed. Entry 200 is (8, 50, 55).
    for (int i = 0; i < 256; ++i) {
        dac[i * 3] = static_cast<std::uint8_t>(i & 63);
        dac[i * 3 + 1] = static_cast<std::uint8_t>(i >> 2);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - (i & 63));
    }
    // Each row starts three values further on, so a flipped picture or a wrong row length shows.
    // Pixel (0,0) holds 0 and (0,479) holds 1437 & 255 = 157.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<std::uint8_t>(x + 3 * y);
    host::RenderFrame f;
    vpc::DisplayState d = Indexed(vpc::DisplayKind::Vesa, 640, 480, pixels.data(), dac.data(), 0x101);
    ASSERT_EQ(host::Render_Display(d, nullptr, &f), 1);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    const int spots[][2] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {100, 200}, {321, 7}};
    for (const auto &s : spots)
        EXPECT_EQ(At(f, s[0], s[1]), FromDac(dac.data(), (s[0] + 3 * s[1]) & 255))
            << s[0] << "," << s[1];
    // Steady frames, and a smaller mode after a larger one, draw into the same storage.
    const std::uint8_t *storage = f.rgba.data();
    ASSERT_EQ(host::Render_Display(d, nullptr, &f), 1);
    EXPECT_EQ(f.rgba.data(), storage);
    // This frame needs 256,000 bytes and the buffer already has room for 1,228,800, so shrinking
    // the vector leaves its data pointer where it was.
    ASSERT_EQ(host::Render_Display(Indexed(vpc::DisplayKind::Vga13, 320, 200, pixels.data(),
                                           dac.data(), 0x13),
                                   nullptr, &f),
              1);
    EXPECT_EQ(f.rgba.data(), storage);
    EXPECT_EQ(f.width, 320);
}

TEST(Render, TextCellsUseTheFontDoubleScannedWithAttributesAndCursor) {
    // A text cell is a character byte followed by an attribute byte, and the font has 256 glyphs
    // of eight one-byte rows.
    std::vector<std::uint8_t> dac(768, 0), text(80 * 25 * 2, 0), font(2048, 0);
    for (int i = 0; i < 16; ++i) {  // 16 distinct text colours
        dac[i * 3] = static_cast<std::uint8_t>(i * 4);
        dac[i * 3 + 1] = static_cast<std::uint8_t>(63 - i * 4);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(i * 2);
    }
    // Rows 0 and 1 light only the leftmost and only the rightmost pixel, which exposes mirrored
    // bits. The last row, 0xAA, leaves gaps, so a cursor drawn over it can be told from the glyph.
    const std::uint8_t glyph[8] = {0x80, 0x01, 0xFF, 0x00, 0x3C, 0x42, 0x81, 0xAA};
    std::memcpy(&font['A' * 8], glyph, 8);
    // fg and bg are the DAC entries the attribute should select: the low four bits, and bits 4 to
    // 6. For 0x9C that is 12 and 1, with bit 7 left out.
    struct Cell {
        int col, row;
        std::uint8_t ch, attr;
        int fg, bg;
    } cells[] = {
        {0, 0, 'A', 0x1E, 14, 1},    // yellow on blue
        {79, 24, 'A', 0x70, 0, 7},   // black on grey, the last cell
        {40, 12, 'A', 0x9C, 12, 1},  // blink bit: no part of the background
        {5, 3, 'A', 0x0F, 15, 0},
    };
    for (const Cell &c : cells) {
        // The last cell, column 79 of row 24, lands at byte 3998 with its attribute at 3999, the
        // end of the 4000-byte buffer.
        text[(c.row * 80 + c.col) * 2] = c.ch;
        text[(c.row * 80 + c.col) * 2 + 1] = c.attr;
    }
    vpc::DisplayState d{};
    d.kind = vpc::DisplayKind::Text;
    d.width = 80;
    d.height = 25;
    d.mode = 0x03;
    d.text = text.data();
    d.dac = dac.data();
    // The cursor sits on the fourth cell of the table, so the loop below covers cells with and
    // without it.
    d.cursorX = 5;
    d.cursorY = 3;
    host::RenderFrame f;
    ASSERT_EQ(host::Render_Display(d, font.data(), &f), 1);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    for (const Cell &c : cells) {
        bool cursor = c.col == d.cursorX && c.row == d.cursorY;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                // Halving y shows each font row on two scan lines, which makes 25 rows of eight
                // 400 lines high. Bit 7 is the leftmost pixel. The cursor fills the bottom two
                // lines, 14 and 15, in the cell's foreground colour.
                bool on = (glyph[y / 2] & (0x80 >> x)) != 0 || (cursor && y >= 14);
                ASSERT_EQ(At(f, c.col * 8 + x, c.row * 16 + y), FromDac(dac.data(), on ? c.fg : c.bg))
                    << "cell " << c.col << "," << c.row << " pixel " << x << "," << y;
            }
    }
    // An empty cell (char 0, attribute 0) is colour 0 all over; without a font every cell
    // shows its background.
    EXPECT_EQ(At(f, 8 * 10 + 3, 16 * 10 + 5), FromDac(dac.data(), 0));
    ASSERT_EQ(host::Render_Display(d, nullptr, &f), 1);
    EXPECT_EQ(At(f, 0, 4), FromDac(dac.data(), 1));
}

TEST(Render, UnusableStatesAreRefused) {
    // Sixteen pixels are enough for a 4 x 4 frame, so each case is refused for the defect it names
    // and not for a short buffer.
    std::vector<std::uint8_t> dac(768), pixels(16);
    struct Case {
        const char *what;
        vpc::DisplayState d;
    } cases[] = {
        {"no dac", Indexed(vpc::DisplayKind::Vga13, 4, 4, pixels.data(), nullptr, 0x13)},
        {"no pixels", Indexed(vpc::DisplayKind::Vesa, 4, 4, nullptr, dac.data(), 0x101)},
        {"zero width", Indexed(vpc::DisplayKind::Vesa, 0, 4, pixels.data(), dac.data(), 0x101)},
        {"negative height", Indexed(vpc::DisplayKind::Vesa, 4, -4, pixels.data(), dac.data(), 0x101)},
        {"absurd width", Indexed(vpc::DisplayKind::Vesa, 100000, 1, pixels.data(), dac.data(), 0x101)},
        {"text without cells", Indexed(vpc::DisplayKind::Text, 80, 25, nullptr, dac.data(), 0x03)},
    };
    for (const Case &c : cases) {
        host::RenderFrame f;
        // A nonzero width beforehand shows that a refusal resets the frame instead of merely
        // leaving it untouched.
        f.width = 7;
        EXPECT_EQ(host::Render_Display(c.d, nullptr, &f), 0) << c.what;
        EXPECT_EQ(f.width, 0) << c.what;
        EXPECT_TRUE(f.rgba.empty()) << c.what;
    }
}

TEST(Render, ModeNamesForTheTitle) {
    struct Case {
        vpc::DisplayKind kind;
        int w, h;
        std::uint16_t mode;
        const char *name;
    } cases[] = {
        {vpc::DisplayKind::Text, 80, 25, 0x03, "80x25 text mode 03h"},
        {vpc::DisplayKind::Vga13, 320, 200, 0x13, "320x200 mode 13h"},
        {vpc::DisplayKind::Vesa, 640, 480, 0x101, "640x480 VESA mode 101h"},
        {vpc::DisplayKind::Vesa, 1280, 1024, 0x107, "1280x1024 VESA mode 107h"},
    };
    for (const Case &c : cases) {
        // Both pointers are null because the name depends only on kind, size and mode; a state
        // that could not be drawn still gets its title.
        vpc::DisplayState d = Indexed(c.kind, c.w, c.h, nullptr, nullptr, c.mode);
        char buf[64];
        host::Render_ModeName(d, buf, sizeof buf);
        EXPECT_STREQ(buf, c.name);
        char title[96];
        host::Render_WindowTitle(d, title, sizeof title);
        EXPECT_EQ(std::string(title), std::string("grapher - ") + c.name);
    }
    // Six bytes hold five characters and the terminator, so both functions must cut the text short
    // and still end it.
    char tiny[6];
    host::Render_ModeName(Indexed(vpc::DisplayKind::Vga13, 320, 200, nullptr, nullptr, 0x13), tiny,
                          sizeof tiny);
    EXPECT_STREQ(tiny, "320x2");
    host::Render_WindowTitle(Indexed(vpc::DisplayKind::Vga13, 320, 200, nullptr, nullptr, 0x13),
                             tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "graph");
}

// The machine's own display, written through the door, comes out as the program drew it.
TEST(Render, TheMachinesTextScreenAndMode13hFrame) {
    // The machine is shared state, so whatever ran before is cleared first; the assertion on
    // d.kind below relies on the reset machine being in text mode.
    vpc::Reset();
    // Column 3 of row 2 is 326 bytes into text memory. The attribute that follows, 0x4E, selects
    // foreground 14 on background 4.
    grapher::Plat_Write8(0xB8000 + (2 * 80 + 3) * 2, 'G');
    grapher::Plat_Write8(0xB8000 + (2 * 80 + 3) * 2 + 1, 0x4E);
    host::RenderFrame f;
    vpc::DisplayState d = vpc::Display();
    ASSERT_EQ(d.kind, vpc::DisplayKind::Text);
    ASSERT_EQ(host::Render_Display(d, vpc::RomFont8x8(), &f), 1);
    ASSERT_EQ(f.width, 640);
    const std::uint8_t *font = vpc::RomFont8x8();
    // The loop takes its expectation from the same font the renderer uses, so a blank glyph would
    // match everywhere. Counting lit pixels rules that out.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = (font['G' * 8 + y / 2] & (0x80 >> x)) != 0;
            lit += on;
            ASSERT_EQ(At(f, 3 * 8 + x, 2 * 16 + y), FromDac(d.dac, on ? 14 : 4)) << x << "," << y;
        }
    EXPECT_GT(lit, 10);  // the ROM font really has a G

    grapher::RealRegs r;
    std::memset(&r, 0, sizeof r);
    // AH = 0 asks the video BIOS to set a mode and AL = 13h names it.
    r.eax = 0x0013;
    ASSERT_EQ(grapher::Plat_RealInt(0x10, &r), 1);
    // The index port comes first, then red, green and blue in that order through the data port.
    // The values 63, 32 and 1 become the 255, 130 and 4 expected below.
    grapher::Plat_Out8(0x3C8, 200);
    grapher::Plat_Out8(0x3C9, 63);
    grapher::Plat_Out8(0x3C9, 32);
    grapher::Plat_Out8(0x3C9, 1);
    // Offset 63999 is the last pixel of the frame, drawn with the entry just set.
    grapher::Plat_Write8(0xA0000 + 199 * 320 + 319, 200);
    d = vpc::Display();
    ASSERT_EQ(d.kind, vpc::DisplayKind::Vga13);
    ASSERT_EQ(host::Render_Display(d, nullptr, &f), 1);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_EQ(At(f, 319, 199), (Pixel{255, 130, 4, 255}));
    EXPECT_EQ(At(f, 0, 0), FromDac(d.dac, 0));
}

}  // namespace

// The present's change test: every way the picture can change is seen, and nothing else.
TEST(Render, ChangeTestSeesEveryChangeOfThePictureAndOnlyThose) {
    std::vector<std::uint8_t> dac(768), pixels(640 * 400), text(80 * 25 * 2);
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i);
    // A new state on each call discards field edits made by a case, while edits to the vectors
    // stay. The text pointer is set so that the case altering the text behind the frame has
    // something to alter.
    auto vesa = [&] {
        vpc::DisplayState d = Indexed(vpc::DisplayKind::Vesa, 640, 400, pixels.data(), dac.data(), 0x100);
        d.text = text.data();
        return d;
    };
    // Built on vesa() so the pixel pointer stays set, letting a case change video memory behind
    // the text screen.
    auto screen = [&] {
        vpc::DisplayState d = vesa();
        d.kind = vpc::DisplayKind::Text;
        d.mode = 0x03;
        d.width = 80;
        d.height = 25;
        d.cursorX = 3;
        d.cursorY = 4;
        return d;
    };
    host::RenderSeen seen;
    vpc::DisplayState d = vesa();
    EXPECT_EQ(host::Render_Changed(d, &seen), 1);  // nothing presented yet
    // The call that reported the change also recorded the picture, so asking again about the same
    // state gives 0.
    EXPECT_EQ(host::Render_Changed(d, &seen), 0);
    EXPECT_EQ(host::Render_Changed(d, &seen), 0);

    // A case edits either the state it is handed or a vector captured by reference. The shape case
    // swaps 640 x 400 for 400 x 640: still 256,000 bytes, so only the dimensions tell the two
    // apart.
    const struct {
        const char *what;
        std::function<void(vpc::DisplayState *)> change;
        int changed;
    } vesaCases[] = {
        {"the last pixel", [&](vpc::DisplayState *) { pixels.back() ^= 1; }, 1},
        {"the first pixel", [&](vpc::DisplayState *) { pixels[0] ^= 0x80; }, 1},
        {"DAC entry 255's blue", [&](vpc::DisplayState *) { dac[767] ^= 1; }, 1},
        {"DAC entry 0's red", [&](vpc::DisplayState *) { dac[0] ^= 2; }, 1},
        {"the mode number", [&](vpc::DisplayState *s) { s->mode = 0x101; }, 1},
        {"the shape, same bytes", [&](vpc::DisplayState *s) { s->width = 400, s->height = 640; }, 1},
        {"the kind", [&](vpc::DisplayState *s) { s->kind = vpc::DisplayKind::Vga13; }, 1},
        {"the cursor, which a frame does not show", [&](vpc::DisplayState *s) { s->cursorX = 9; }, 0},
        {"the text screen behind the frame", [&](vpc::DisplayState *) { text[5] ^= 1; }, 0},
        {"video memory past the frame", [&](vpc::DisplayState *) {}, 0},
    };
    for (const auto &c : vesaCases) {
        vpc::DisplayState s = vesa();
        c.change(&s);
        EXPECT_EQ(host::Render_Changed(s, &seen), c.changed) << c.what;
        EXPECT_EQ(host::Render_Changed(s, &seen), 0) << c.what << ", presented";
        // If the case edited the state, the record now holds the edited picture and would make the
        // next case report a change of its own. The result is ignored because it is 1 or 0
        // depending on what was edited.
        host::Render_Changed(vesa(), &seen);  // back to the plain frame
    }

    const struct {
        const char *what;
        std::function<void(vpc::DisplayState *)> change;
        int changed;
    } textCases[] = {
        {"a character", [&](vpc::DisplayState *) { text[0] ^= 1; }, 1},
        {"the last attribute", [&](vpc::DisplayState *) { text.back() ^= 0x10; }, 1},
        {"the cursor column", [&](vpc::DisplayState *s) { s->cursorX = 4; }, 1},
        {"the cursor row", [&](vpc::DisplayState *s) { s->cursorY = 24; }, 1},
        {"a DAC entry", [&](vpc::DisplayState *) { dac[45] ^= 1; }, 1},
        {"video memory", [&](vpc::DisplayState *) { pixels[10] ^= 1; }, 0},
    };
    // Moving from the VESA frame to the text screen is itself a change, so it is recorded before
    // the cases start.
    EXPECT_EQ(host::Render_Changed(screen(), &seen), 1);
    for (const auto &c : textCases) {
        vpc::DisplayState s = screen();
        c.change(&s);
        EXPECT_EQ(host::Render_Changed(s, &seen), c.changed) << c.what;
        EXPECT_EQ(host::Render_Changed(s, &seen), 0) << c.what << ", presented";
        host::Render_Changed(screen(), &seen);
    }

    // A state the renderer refuses is never taken as the picture on screen, and a cleared
    // record (a window exposed again) redraws.
    vpc::DisplayState bad = screen();
    // screen() was the last picture recorded, yet it reports a change again after the refused
    // state, so the refusal must have dropped the record.
    bad.dac = nullptr;
    EXPECT_EQ(host::Render_Changed(bad, &seen), 1);
    EXPECT_EQ(host::Render_Changed(screen(), &seen), 1);
    bad = vesa();
    bad.width = host::kMaxFrameSide + 1;
    EXPECT_EQ(host::Render_Changed(bad, &seen), 1);
    // Asking twice gives 1 both times, where an accepted state would give 0 the second time.
    EXPECT_EQ(host::Render_Changed(bad, &seen), 1);
    EXPECT_EQ(host::Render_Changed(screen(), &seen), 1);
    seen.valid = false;
    EXPECT_EQ(host::Render_Changed(screen(), &seen), 1);
    EXPECT_EQ(host::Render_Changed(screen(), &seen), 0);
}

namespace {

// The indexes a BMP keeps are the picture the window shows: each one through the DAC is
// the rendered pixel, for the text screen (font, attributes, cursor) and a frame alike.
TEST(Render, IndexesThroughTheDacAreTheRenderedPixels) {
    std::vector<std::uint8_t> dac(768), text(80 * 25 * 2), font(2048), pixels(64 * 48);
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>((i * 37 + 11) % 64);
    // The bytes vary both characters and attributes. The first cell gets character 7 and attribute
    // 138, or 8Ah, which has the blink bit set, so both render paths must treat that bit alike.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 131 + 7);
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<std::uint8_t>(i * 73 + 5);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29);
    vpc::DisplayState t{};
    t.kind = vpc::DisplayKind::Text;
    t.width = 80;
    t.height = 25;
    t.mode = 0x03;
    t.text = text.data();
    t.dac = dac.data();
    t.cursorX = 17;
    t.cursorY = 9;
    const vpc::DisplayState v = Indexed(vpc::DisplayKind::Vesa, 64, 48, pixels.data(), dac.data(), 0x101);
    for (const vpc::DisplayState &d : {t, v}) {
        host::RenderFrame f;
        host::IndexFrame idx;
        ASSERT_EQ(host::Render_Display(d, font.data(), &f), 1);
        ASSERT_EQ(host::Render_Indexes(d, font.data(), &idx), 1);
        ASSERT_EQ(idx.width, f.width);
        ASSERT_EQ(idx.height, f.height);
        ASSERT_EQ(idx.indexes.size(), static_cast<std::size_t>(f.width) * f.height);
        // Mismatches are counted so that a broken text screen reports one failure instead of up to
        // 256,000.
        int wrong = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (!(At(f, x, y) == FromDac(dac.data(), idx.indexes[static_cast<std::size_t>(y) * f.width + x])))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "kind " << static_cast<int>(d.kind);
    }
    host::IndexFrame idx;
    EXPECT_EQ(host::Render_Indexes(Indexed(vpc::DisplayKind::Vesa, 4, 4, nullptr, dac.data(), 0x101), nullptr, &idx), 0);
    EXPECT_EQ(idx.width, 0);
    EXPECT_TRUE(idx.indexes.empty());
}

}  // namespace
