// render.h -- the one renderer of every front end: the machine's display state to RGBA pixels.
//
// Mode 13h and VESA frames are width x height palette indexes shown through the DAC.  The
// 80 x 25 text screen is drawn with the 8x8 ROM font double-scanned into 8 x 16 cells, so
// it comes out 640 x 400 (the 16:10 shape of 320 x 200, which a VGA showed on the same 4:3
// tube); its 16 attribute colours are DAC entries 0-15.  DAC components are 6-bit; on
// screen they become 8-bit as (c * 255 + 31) / 63.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace host {

constexpr int kTextCols = 80, kTextRows = 25;
constexpr int kTextCellW = 8, kTextCellH = 16;  // 8x8 glyphs, each row shown twice
constexpr int kMaxFrameSide = 4096;

struct RenderFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes: R, G, B, 255; top row first
};

// The 8-bit value of a 6-bit DAC component (only its low six bits count).
inline std::uint8_t Render_Dac8(std::uint8_t c6) {
    return static_cast<std::uint8_t>(((c6 & 63u) * 255u + 31u) / 63u);
}

// Draws the display into *out, resizing it only when the frame's size changes (its buffer
// keeps its capacity, so steady frames allocate nothing).  font: 256 glyphs of 8 bytes, top
// row first, bit 7 leftmost; null draws text cells as their background.  Returns 1, or 0
// with *out left empty when the state is unusable (missing buffers, absurd sizes).
int Render_Display(const vpc::DisplayState &d, const std::uint8_t *font, RenderFrame *out);

// What the last presented picture was made of, so a front end can leave an unchanged display
// alone (an idle plot then costs the renderer and the screen nothing).
struct RenderSeen {
    bool valid = false;  // false: the next display counts as changed (first frame, exposure)
    vpc::DisplayKind kind = vpc::DisplayKind::Text;
    std::uint16_t mode = 0;
    int width = 0, height = 0, cursorX = 0, cursorY = 0;
    std::uint8_t dac[768] = {};
    std::vector<std::uint8_t> bytes;  // the frame's palette indexes, or the text screen's cells
};

// 1 when the display would be drawn differently from what *seen records (kind, mode, size,
// DAC, the frame's bytes, or the text screen and its cursor), and then records it; 0 when
// it would come out the same.  A state the renderer refuses always counts as changed and is
// not recorded.
int Render_Changed(const vpc::DisplayState &d, RenderSeen *seen);

// The display as palette indexes, for pictures that keep the palette (a BMP): the frame's
// own indexes in the graphics modes, the text screen drawn as render draws it, each pixel
// the DAC entry its colour comes from.  indexes holds width * height bytes, top row first.
struct IndexFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indexes;
};
// 1, or 0 with *out left empty when the state is unusable, as for Render_Display.
int Render_Indexes(const vpc::DisplayState &d, const std::uint8_t *font, IndexFrame *out);

// The window's title: kTitlePrefix, then the mode's name in the form of its kind of display,
// e.g. "grapher - 320x200 mode 13h".  The window tests find the window by these forms (through
// their window_title helper), so they are named here once.
constexpr char kTitlePrefix[] = "grapher - ";
constexpr char kTitleText[] = "80x25 text mode %02Xh";  // the mode number
constexpr char kTitleVga[] = "%dx%d mode %02Xh";        // width, height, mode number
constexpr char kTitleVesa[] = "%dx%d VESA mode %03Xh";  // width, height, mode number

// The mode's name, as the title shows it after the prefix ("320x200 mode 13h").
void Render_ModeName(const vpc::DisplayState &d, char *buf, int size);
// The whole title ("grapher - 320x200 mode 13h"), cut to size - 1 bytes.
void Render_WindowTitle(const vpc::DisplayState &d, char *buf, int size);

}  // namespace host
