// render.cpp -- display state to RGBA: palette lookups, the text screen and the cursor.

#include "host/render.h"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// The machine's attribute controller maps text colour i straight to DAC entry i, which its
// mode set loads with the 16 standard colours.
const std::uint8_t kAttrToDac[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// An array type cannot be assigned, so a pixel is copied as four bytes with memcpy.
typedef std::uint8_t Rgba[4];

// Converts the 256 DAC triples once per frame, so drawing a pixel is only a four-byte copy. Entry
// 2 is read from dac[6] to dac[8], and a component of 32 becomes (32 * 255 + 31) / 63 = 130. dac
// must hold 768 bytes.
void BuildLut(const std::uint8_t *dac, Rgba lut[256]) {
    for (int i = 0; i < 256; ++i) {
        lut[i][0] = Render_Dac8(dac[i * 3 + 0]);
        lut[i][1] = Render_Dac8(dac[i * 3 + 1]);
        lut[i][2] = Render_Dac8(dac[i * 3 + 2]);
        lut[i][3] = 255;
    }
}

// Pixels of an earlier frame may survive the resize, so a caller that asks for a non-empty size
// must then write every pixel.
void Size(RenderFrame *out, int w, int h) {
    out->width = w;
    out->height = h;
    out->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

// Rows must lie in pixels without padding, w bytes apart. Any byte is a valid index, as lut has
// 256 entries.
void DrawIndexed(const std::uint8_t *pixels, int w, int h, const Rgba lut[256], RenderFrame *out) {
    Size(out, w, h);
    std::uint8_t *dst = out->rgba.data();
    std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(dst + i * 4, lut[pixels[i]], 4);
}

// The text screen, pixel by pixel: put(pixel offset, DAC entry) for each of its
// 640 x 400 pixels, in the order of the rows.
template <class Put>
void ForTextPixels(const vpc::DisplayState &d, const std::uint8_t *font, Put put) {
    const int w = kTextCols * kTextCellW;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextCols; ++col) {
            // Two bytes a cell, character then attribute: row 1, column 2 starts at (80 + 2) * 2 =
            // 164.
            const std::uint8_t *cell = d.text + (row * kTextCols + col) * 2;
            std::uint8_t ch = cell[0], attr = cell[1];
            // Bit 7 of the attribute is blink on a VGA; the frame shows the steady phase,
            // so it takes no part in the background colour.
            const std::uint8_t fg = kAttrToDac[attr & 0x0F];
            // Three bits leave backgrounds 0 to 7, while text can use all 16: attribute 0x9E gives
            // text colour 14 on background 1.
            const std::uint8_t bg = kAttrToDac[(attr >> 4) & 0x07];
            // A cursor position outside the 80 x 25 cells matches no cell, so no cursor is drawn.
            bool cursor = row == d.cursorY && col == d.cursorX;
            for (int y = 0; y < kTextCellH; ++y) {
                // Halving y shows each glyph row twice: y = 6 and y = 7 both read row 3. Without a
                // font the cursor lines below are still drawn.
                std::uint8_t bits = font ? font[ch * 8 + y / 2] : 0;
                // An underline cursor on the cell's two last scan lines, as the BIOS sets it.
                if (cursor && y >= kTextCellH - 2) bits = 0xFF;
                // For row 1, y = 3, column 2 this is (16 + 3) * 640 + 16 = 12176.
                std::size_t at = (static_cast<std::size_t>(row) * kTextCellH + y) * w +
                                 static_cast<std::size_t>(col) * kTextCellW;
                for (int x = 0; x < kTextCellW; ++x) put(at + x, (bits & (0x80 >> x)) ? fg : bg);
            }
        }
    }
}

void DrawText(const vpc::DisplayState &d, const std::uint8_t *font, const Rgba lut[256],
              RenderFrame *out) {
    Size(out, kTextCols * kTextCellW, kTextRows * kTextCellH);
    // Taken after Size, because a resize may move the buffer.
    std::uint8_t *base = out->rgba.data();
    ForTextPixels(d, font, [&](std::size_t at, std::uint8_t dac) {
        std::memcpy(base + at * 4, lut[dac], 4);
    });
}

}  // namespace

// Each refusal ends in a 0 x 0 frame, so a picture from an earlier call is never left in *out.
int Render_Display(const vpc::DisplayState &d, const std::uint8_t *font, RenderFrame *out) {
    if (d.dac == nullptr) {
        Size(out, 0, 0);
        return 0;
    }
    Rgba lut[256];
    BuildLut(d.dac, lut);
    switch (d.kind) {
    case vpc::DisplayKind::Text:
        // Leaves the switch for the shared refusal at the end.
        if (d.text == nullptr) break;
        DrawText(d, font, lut, out);
        return 1;
    case vpc::DisplayKind::Vga13:
    case vpc::DisplayKind::Vesa:
        if (d.pixels == nullptr || d.width <= 0 || d.height <= 0 || d.width > kMaxFrameSide ||
            d.height > kMaxFrameSide)
            break;
        DrawIndexed(d.pixels, d.width, d.height, lut, out);
        return 1;
    }
    Size(out, 0, 0);
    return 0;
}

// Compares the source bytes, not drawn pixels, and does not look at the font. A 1 for a usable
// state has already updated *seen, so the caller must draw that state: asking again returns 0.
int Render_Changed(const vpc::DisplayState &d, RenderSeen *seen) {
    // Stays null when a graphics size is out of range, which leads to the refusal below.
    const std::uint8_t *bytes = nullptr;
    std::size_t n = 0;
    if (d.kind == vpc::DisplayKind::Text) {
        bytes = d.text;
        n = static_cast<std::size_t>(kTextCols) * kTextRows * 2;
    } else if (d.width > 0 && d.height > 0 && d.width <= kMaxFrameSide &&
               d.height <= kMaxFrameSide) {
        bytes = d.pixels;
        n = static_cast<std::size_t>(d.width) * d.height;
    }
    // Dropping the record makes the next usable display count as changed, even if it equals the
    // one recorded before.
    if (bytes == nullptr || d.dac == nullptr) {
        seen->valid = false;
        return 1;
    }
    // The cursor is drawn only on the text screen.
    const bool text = d.kind == vpc::DisplayKind::Text;
    // Held at 0 in graphics modes, so a moving cursor position there forces no redraw.
    const int cx = text ? d.cursorX : 0, cy = text ? d.cursorY : 0;
    // The order matters: the sizes must agree before the last memcmp reads n bytes from both
    // buffers.
    if (seen->valid && seen->kind == d.kind && seen->mode == d.mode && seen->width == d.width &&
        seen->height == d.height && seen->cursorX == cx && seen->cursorY == cy &&
        seen->bytes.size() == n && std::memcmp(seen->dac, d.dac, sizeof seen->dac) == 0 &&
        std::memcmp(seen->bytes.data(), bytes, n) == 0)
        return 0;
    seen->valid = true;
    seen->kind = d.kind;
    seen->mode = d.mode;
    seen->width = d.width;
    seen->height = d.height;
    seen->cursorX = cx;
    seen->cursorY = cy;
    std::memcpy(seen->dac, d.dac, sizeof seen->dac);
    seen->bytes.assign(bytes, bytes + n);
    return 1;
}

// Does not read d.dac, so a null DAC does not make it fail.
int Render_Indexes(const vpc::DisplayState &d, const std::uint8_t *font, IndexFrame *out) {
    // Emptied first, so the early returns of 0 need no clean-up.
    out->width = out->height = 0;
    out->indexes.clear();
    switch (d.kind) {
    case vpc::DisplayKind::Text: {
        if (d.text == nullptr) return 0;
        out->width = kTextCols * kTextCellW;
        out->height = kTextRows * kTextCellH;
        out->indexes.resize(static_cast<std::size_t>(out->width) * out->height);
        std::uint8_t *base = out->indexes.data();
        ForTextPixels(d, font, [&](std::size_t at, std::uint8_t dac) { base[at] = dac; });
        return 1;
    }
    case vpc::DisplayKind::Vga13:
    case vpc::DisplayKind::Vesa:
        if (d.pixels == nullptr || d.width <= 0 || d.height <= 0 || d.width > kMaxFrameSide ||
            d.height > kMaxFrameSide)
            return 0;
        out->width = d.width;
        out->height = d.height;
        out->indexes.assign(d.pixels, d.pixels + static_cast<std::size_t>(d.width) * d.height);
        return 1;
    }
    return 0;
}

// A null buf or a size below 1 writes nothing; otherwise the result is terminated, and cut if too
// long.
void Render_ModeName(const vpc::DisplayState &d, char *buf, int size) {
    if (buf == nullptr || size <= 0) return;
    const std::size_t n = static_cast<std::size_t>(size);
    switch (d.kind) {
    case vpc::DisplayKind::Text: std::snprintf(buf, n, kTitleText, d.mode); return;
    case vpc::DisplayKind::Vga13:
        std::snprintf(buf, n, kTitleVga, d.width, d.height, d.mode);
        return;
    case vpc::DisplayKind::Vesa:
        std::snprintf(buf, n, kTitleVesa, d.width, d.height, d.mode);
        return;
    }
    buf[0] = 0;
}

// name has room for the longest mode name, so only the last snprintf can cut: a size of 10 leaves
// "grapher -".
void Render_WindowTitle(const vpc::DisplayState &d, char *buf, int size) {
    if (buf == nullptr || size <= 0) return;
    char name[64];
    Render_ModeName(d, name, sizeof name);
    std::snprintf(buf, static_cast<std::size_t>(size), "%s%s", kTitlePrefix, name);
}

}  // namespace host
