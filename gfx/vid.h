// vid.h -- video modes, presentation of the back buffer, the VGA DAC and palette helpers.
// All hardware access goes through the platform door; nothing here knows the front end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/surf.h"

namespace grapher {

enum { VID_MAXMODES = 10 };

struct VidMode {
    std::int32_t mode;  // BIOS mode (<= 255) or VBE mode number (> 255)
    std::int32_t w, h;
    std::uint32_t lfb;  // physical frame buffer address; 0 when the mode has none
};

// The usable modes: entry 0 is mode 13h, then the 8-bit VBE modes in the BIOS's order.
extern VidMode vid_modes[VID_MAXMODES];
// Entries of vid_modes that InitVid filled.
extern int vid_nmodes;
// Index in vid_modes of the mode set last.
extern int vid_modenum;
extern Surface vid_buf;  // the back buffer; data is a dynamic-heap block owned by vid_buf.data
extern Surface
    vid_surf;  // the screen; data holds a LINEAR address (see Vid_ScreenAddr), never dereferenced
// Size of vid_buf in bytes, w * h; 0 without a back buffer.
extern int vid_bsize;
// Physical address of the frame buffer the current mode is shown through; 0 when none.
extern std::uint32_t vid_lfb;
// 1 while a BIOS mode (number <= 255) is set, 0 in a VBE mode.
extern int vid_isvga;
// Bytes per bank of a banked VBE mode (65536).
extern int vid_gran;
// Non-zero: Vid_Swap waits for the vertical retrace before it copies.
extern int vid_wait;
// Screenshot request (F12): Vid_Swap writes the shot and clears it.
extern int vid_prtscr;
extern std::uint8_t *vid_pal;  // 768 bytes, 0-63, static heap

// Builds vid_modes from the video BIOS; returns vid_nmodes (1 without VBE).
// Every video global back at its program-start value: no modes listed, no buffers, no
// palette, the retrace wait on.  The buffers are the heaps' to forget.
void Vid_ResetState();

int InitVid();
// 0 failure, 1 BIOS or banked mode, 2 linear frame buffer.  When not even the previous
// mode can be given a back buffer (the very first mode set), the program ends through
// exit(1) with a message on standard error.
int Vid_SetMode(int n);
// Presents vid_buf (retrace wait, pending screenshot, copy), then Plat_FramePresented().
void Vid_Swap();
int Vid_SetBrightness(int delta);      // delta clamped to -63..63; 0 when there is no palette
int Vid_FindRGB(int r, int g, int b);  // lowest index on ties; -1 without a palette

void SetVGAMode(int ax);
void SetVESAMode(int mode, int flags);
void SetPalette(const std::uint8_t *pal);
void SetColor(int index, int r, int g, int b);
void GetColor(int index, int *r, int *g, int *b);
void Wait4VSync();
// Block copies to and from linear memory, interrupts off for the copy.
void _cpyd0(std::uint32_t dst, const void *src, std::size_t n);
void _cpys0(void *dst, std::uint32_t src, std::size_t n);

// The linear address held in vid_surf.data.
inline std::uint32_t Vid_ScreenAddr() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(vid_surf.data));
}

}  // namespace grapher
