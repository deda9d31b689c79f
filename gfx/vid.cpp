// vid.cpp -- the video modes, the presentation of the back buffer and the VGA DAC, all
// through the platform door (video BIOS and VBE by simulated real-mode interrupts).
#include "gfx/vid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/le.h"
#include "gfx/bmp.h"
#include "sys/mem.h"
#include "sys/pcfacts.h"
#include "sys/platform.h"

namespace grapher {

// Finds the usable video modes, sets one and copies the back buffer to the screen. InitVid fills
// the mode table, Vid_SetMode picks an entry, gives it a buffer and records in the globals how the
// screen is reached, and Vid_Swap reads those globals to choose between one linear copy and a copy
// bank by bank. InitVid has to run first, because Vid_SetMode refuses an index not below
// vid_nmodes. The palette calls work from vid_pal, which is also loaded again after a mode set.
VidMode vid_modes[VID_MAXMODES];
int vid_nmodes = 0;
int vid_modenum = 0;
Surface vid_buf;
Surface vid_surf;
int vid_bsize = 0;
std::uint32_t vid_lfb = 0;
int vid_isvga = 0;
int vid_gran = 0;
int vid_wait = 1;
int vid_prtscr = 0;
std::uint8_t *vid_pal = nullptr;

// One mapping per table entry: a mode set again (every frame, if a script wants) reuses
// the linear address instead of asking the host for a new window each time.
static std::uint32_t vid_maplin[VID_MAXMODES];
// Physical address each mapping was made for; a cached linear address counts only while this still
// equals the mode's lfb.
static std::uint32_t vid_mapphys[VID_MAXMODES];

enum { VBE_MAXLIST = 256 };

void _cpyd0(std::uint32_t dst, const void *src, std::size_t n) {
    Plat_Cli();
    Plat_CopyTo(dst, src, n);
    Plat_Sti();
}

void _cpys0(void *dst, std::uint32_t src, std::size_t n) {
    Plat_Cli();
    Plat_CopyFrom(dst, src, n);
    Plat_Sti();
}

// For a mode number up to 255 AH is 0, the BIOS function that sets a mode, and AL carries the mode
// itself.
void SetVGAMode(int ax) {
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = static_cast<std::uint16_t>(ax);
    Plat_RealInt(INT_VIDEO, &r);
}

void SetVESAMode(int mode, int flags) {
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = VBE_SET_MODE;
    r.ebx = static_cast<std::uint16_t>(mode | flags);
    Plat_RealInt(INT_VIDEO, &r);
}

void SetPalette(const std::uint8_t *pal) {
    if (!pal) return;
    // The index is written once: the DAC moves to the next entry after every third data byte, so
    // 768 writes fill entries 0 to 255 in red, green, blue order.
    Plat_Out8(PORT_DAC_WRITE_INDEX, 0);
    for (int i = 0; i < 768; ++i) Plat_Out8(PORT_DAC_DATA, pal[i]);
}

void SetColor(int index, int r, int g, int b) {
    Plat_Out8(PORT_DAC_WRITE_INDEX, static_cast<std::uint8_t>(index));
    Plat_Out8(PORT_DAC_DATA, static_cast<std::uint8_t>(r));
    Plat_Out8(PORT_DAC_DATA, static_cast<std::uint8_t>(g));
    Plat_Out8(PORT_DAC_DATA, static_cast<std::uint8_t>(b));
}

void GetColor(int index, int *r, int *g, int *b) {
    Plat_Out8(PORT_DAC_READ_INDEX, static_cast<std::uint8_t>(index));
    // Three separate initialisers keep the port reads in red, green, blue order; as arguments of
    // one call their order would not be fixed. All three are read even when a pointer is null.
    int cr = Plat_In8(PORT_DAC_DATA), cg = Plat_In8(PORT_DAC_DATA), cb = Plat_In8(PORT_DAC_DATA);
    if (r) *r = cr;
    if (g) *g = cg;
    if (b) *b = cb;
}

void Wait4VSync() {
    // Bounded so that a status port that never changes (no display behind it) cannot hang
    // the program; a real retrace comes within a few thousand polls.
    long guard = 1L << 26;
    // Lets a retrace already under way finish, so that the second loop catches the start of the
    // next one and the caller gets its full length.
    while ((Plat_In8(PORT_INPUT_STATUS) & STATUS_VRETRACE) && --guard > 0) {}
    guard = 1L << 26;
    while (!(Plat_In8(PORT_INPUT_STATUS) & STATUS_VRETRACE) && --guard > 0) {}
}

int InitVid() {
    // Mode 13h is entered without asking the BIOS, so every early return below still leaves one
    // usable mode.
    vid_modes[0].mode = VGA_MODE_13H;
    vid_modes[0].w = 320;
    vid_modes[0].h = 200;
    vid_modes[0].lfb = 0;
    vid_nmodes = 1;
    std::memset(vid_maplin, 0, sizeof vid_maplin);
    std::memset(vid_mapphys, 0, sizeof vid_mapphys);

    std::uint16_t seg1, sel1, seg2, sel2;
    if (!Plat_AllocDos(32, &seg1, &sel1)) return vid_nmodes;
    RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = VBE_CONTROLLER_INFO;
    r.es = seg1;
    r.edi = 0;
    if (!Plat_RealInt(INT_VIDEO, &r)) return vid_nmodes;
    if (((r.eax >> 8) & 0xFF) == VBE_AH_FAILED || (r.eax & 0xFF) != VBE_AL_SUPPORTED)
        return vid_nmodes;
    std::uint8_t info[VBEINFO_SIZE_V2];
    _cpys0(info, static_cast<std::uint32_t>(seg1) * 16, sizeof info);
    if (!Plat_AllocDos(16, &seg2, &sel2)) return vid_nmodes;

    // A real-mode far pointer, segment in the high word and offset in the low: 0xC0001234 becomes
    // 0xC0000 + 0x1234 = 0xC1234.
    const std::uint32_t far = common::Le32(info + VBEINFO_MODE_LIST);
    std::uint32_t list = (far >> 16) * 16 + (far & 0xFFFF);
    // The heap the back buffer must come from; a mode that can never fit is not offered.
    const std::uint64_t dheap =
        mem_initialized ? static_cast<std::uint64_t>(mem_dheaptop - mem_sheaptop) : 0;
    std::uint8_t mi[MODEINFO_SIZE];
    // The list is outside input: walk at most 256 items and never past real-mode memory.
    for (int item = 0; item < VBE_MAXLIST && vid_nmodes < VID_MAXMODES; ++item, list += 2) {
        if (list + 2 > REAL_MODE_TOP) break;
        std::uint8_t nb[2];
        _cpys0(nb, list, 2);
        const std::uint16_t num = common::Le16(nb);
        if (num == VBE_LIST_END) break;
        // Cleared for each item, since the previous call left its results in the same registers.
        std::memset(&r, 0, sizeof r);
        r.eax = VBE_MODE_INFO;
        r.ecx = num;
        r.es = seg2;
        r.edi = 0;
        // A mode the BIOS will not describe is skipped, and the walk goes on with the next number.
        if (!Plat_RealInt(INT_VIDEO, &r) || (r.eax & 0xFFFF) != VBE_STATUS_OK) continue;
        _cpys0(mi, static_cast<std::uint32_t>(seg2) * 16, sizeof mi);
        if (mi[MODEINFO_BITS_PER_PIXEL] != 8) continue;
        const std::uint16_t w = common::Le16(mi + MODEINFO_WIDTH),
                            h = common::Le16(mi + MODEINFO_HEIGHT);
        const std::uint64_t size = static_cast<std::uint64_t>(w) * h;
        if (size == 0 || (mem_initialized && size >= dheap)) continue;
        VidMode &m = vid_modes[vid_nmodes];
        m.mode = num;
        m.w = w;
        m.h = h;
        m.lfb =
            (mi[MODEINFO_ATTRIBUTES] & MODEATTR_LFB) ? common::Le32(mi + MODEINFO_PHYS_BASE) : 0;
        ++vid_nmodes;
    }
    return vid_nmodes;
}

// Sets mode n with a new back buffer; 0 when the buffer cannot be had (nothing set).
static int SetModeOnce(int n) {
    // The old buffer goes first, so the heap never has to hold both. The price is that a failure
    // below leaves no buffer at all, and Vid_SetMode must then set the previous mode again.
    if (vid_buf.data) Mem_DFree(&vid_buf.data);
    const VidMode &m = vid_modes[n];
    const std::uint64_t size = static_cast<std::uint64_t>(m.w) * static_cast<std::uint64_t>(m.h);
    // The upper bound keeps the size within the int vid_bsize.
    if (size > 0x7FFFFFFF || !Mem_DAlloc(&vid_buf.data, size)) {
        vid_buf.data = nullptr;
        vid_bsize = 0;
        return 0;
    }
    vid_bsize = static_cast<int>(size);
    std::memset(vid_buf.data, 0, size);
    vid_buf.w = vid_surf.w = m.w;
    vid_buf.h = vid_surf.h = m.h;
    std::uint32_t screen = VGA_WINDOW;
    if (m.mode <= 255) {
        SetVGAMode(m.mode);
        vid_isvga = 1;
        vid_lfb = 0;
    } else {
        vid_lfb = 0;
        vid_gran = 65536;
        if (m.lfb) {
            if (vid_mapphys[n] == m.lfb && vid_maplin[n]) {
                vid_lfb = m.lfb;
                screen = vid_maplin[n];
            } else {
                // Room for two frames is mapped: 640x480 takes 307200 bytes, so 614400 are asked
                // for.
                std::uint64_t msize = 2 * size;
                if (msize > 0xFFFFFFFFull) msize = 0xFFFFFFFFull;
                std::uint32_t lin = 0;
                // Without a mapping the mode is still usable through the banked window.
                if (Plat_MapPhysical(m.lfb, static_cast<std::uint32_t>(msize), &lin) && lin) {
                    vid_mapphys[n] = m.lfb;
                    vid_maplin[n] = lin;
                    vid_lfb = m.lfb;
                    screen = lin;
                }
            }
        }
        // The linear flag depends on the mapping having succeeded, not on the mode offering a
        // frame buffer, so the mode set matches the copy Vid_Swap will make.
        SetVESAMode(m.mode, vid_lfb ? VBE_MODE_LFB : 0);
        vid_isvga = 0;
    }
    vid_surf.data = reinterpret_cast<std::uint8_t *>(static_cast<std::uintptr_t>(screen));
    // A BIOS mode set loads its own default colours, so the program's palette has to follow it.
    if (vid_pal) SetPalette(vid_pal);
    vid_modenum = n;
    return vid_lfb ? 2 : 1;
}

int Vid_SetMode(int n) {
    if (n < 0 || n >= vid_nmodes) return 0;
    // A back buffer in hand means some mode was set before and can be set again.
    const int had = vid_buf.data != nullptr, prev = vid_modenum;
    int res = SetModeOnce(n);
    if (res) return res;
    // One attempt at the previous mode, never a recursion.
    if (had && SetModeOnce(prev)) return 0;
    std::fprintf(stderr, "grapher: no memory for a %dx%d back buffer\n", vid_modes[n].w,
                 vid_modes[n].h);
    std::exit(1);
}

void Vid_Swap() {
    if (vid_wait) Wait4VSync();
    if (vid_prtscr) {
        Vid_PrintScr();
        vid_prtscr = 0;
    }
    if (vid_buf.data && vid_bsize > 0) {
        if (vid_lfb || vid_isvga) {
            _cpyd0(Vid_ScreenAddr(), vid_buf.data, static_cast<std::size_t>(vid_bsize));
        } else {
            const int gran = vid_gran > 0 ? vid_gran : 65536;
            int done = 0;
            // With 65536-byte banks a 307200-byte frame takes four full banks and a fifth of 45056
            // bytes.
            for (int bank = 0; done < vid_bsize; ++bank) {
                RealRegs r;
                std::memset(&r, 0, sizeof r);
                r.eax = VBE_WINDOW;
                r.ebx = (VBE_WINDOW_SET << 8) | VBE_WINDOW_A;
                r.edx = static_cast<std::uint32_t>(bank);
                Plat_RealInt(INT_VIDEO, &r);
                const int n = (vid_bsize - done < gran) ? vid_bsize - done : gran;
                _cpyd0(VGA_WINDOW, vid_buf.data + done, static_cast<std::size_t>(n));
                done += n;
            }
        }
    }
    // Reached even when there was no buffer to copy.
    Plat_FramePresented();
}

// Works on a copy and leaves vid_pal alone, so deltas do not add up: each call starts from the
// original palette, and 0 restores it. With delta 10 a component of 60 stops at 63.
int Vid_SetBrightness(int delta) {
    if (!vid_pal) return 0;
    if (delta < -63) delta = -63;
    if (delta > 63) delta = 63;
    std::uint8_t pal[768];
    for (int i = 0; i < 768; ++i) {
        int v = vid_pal[i] + delta;
        pal[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 63 ? 63 : v));
    }
    SetPalette(pal);
    return 1;
}

int Vid_FindRGB(int r, int g, int b) {
    if (!vid_pal) return -1;
    // Brings 0-255 components down to the palette's 0-63 range: 255 becomes 63, 128 becomes 32.
    const std::int64_t tr = r >> 2, tg = g >> 2, tb = b >> 2;
    std::int64_t best = 2147483647;
    int bi = 0;
    for (int i = 0; i < 256; ++i) {
        std::int64_t dr = tr - vid_pal[3 * i], dg = tg - vid_pal[3 * i + 1],
                     db = tb - vid_pal[3 * i + 2];
        // Distance is the sum of the absolute differences; components off by 1, 2 and 0 give 3.
        std::int64_t d = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
        if (d < best) {
            best = d;
            bi = i;
        }
    }
    return bi;
}

// Only forgets: nothing is freed and the display is not touched. Clearing the mapping tables makes
// the next linear mode ask for a new mapping.
void Vid_ResetState() {
    std::memset(vid_modes, 0, sizeof vid_modes);
    vid_nmodes = 0;
    vid_modenum = 0;
    vid_buf = Surface{};
    vid_surf = Surface{};
    vid_bsize = 0;
    vid_lfb = 0;
    vid_isvga = 0;
    vid_gran = 0;
    vid_wait = 1;
    vid_prtscr = 0;
    vid_pal = nullptr;
    std::memset(vid_maplin, 0, sizeof vid_maplin);
    std::memset(vid_mapphys, 0, sizeof vid_mapphys);
}

}  // namespace grapher
