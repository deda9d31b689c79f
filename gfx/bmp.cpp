// bmp.cpp -- reading 8-bit BMP entries from the archive and writing screenshots.  Headers
// are outside input: sizes and offsets are checked before anything is allocated.
#include "gfx/bmp.h"

#include <cstdio>
#include <cstring>

#include "common/bmp8.h"
#include "common/le.h"
#include "common/outfile.h"
#include "gfx/vid.h"
#include "sys/mem.h"
#include "sys/platform.h"
#include "ui/conprint.h"

namespace grapher {

int vid_scrshootn = 0;

static bool ReadAt(CFArchive *a, int offset, void *buf, int n) {
    return CF_CSeek(a, offset) == 1 && CF_CRead(a, buf, 0, n) == n;
}

// Field f of the current entry's headers: false when the entry ends before it.
static bool ReadField(CFArchive *a, common::BmpField f, std::uint32_t *v) {
    std::uint8_t b[4];
    if (!ReadAt(a, static_cast<int>(f.offset), b, static_cast<int>(f.size))) return false;
    *v = common::Bmp_Value(b, f);
    return true;
}

int Surf_LoadFromBMP(CFArchive *a, Surface **var, const char *name) {
    if (!var || CF_Curr(a, name) != 1) return 0;
    // The signature is the entry's first bytes, where CF_Curr leaves the reader.
    static_assert(common::BMP_SIGNATURE.offset == 0, "the signature starts the file");
    std::uint8_t b[common::BMP_SIGNATURE.size];
    if (CF_CRead(a, b, 0, sizeof b) != static_cast<int>(sizeof b) ||
        common::Bmp_Value(b, common::BMP_SIGNATURE) != common::BMP_MAGIC)
        return 0;
    std::uint32_t off, bits, uw, uh;
    if (!ReadField(a, common::BMP_PIXEL_OFFSET, &off)) return 0;
    const std::int64_t pixoff = static_cast<std::int32_t>(off);  // a signed 32-bit field
    if (!ReadField(a, common::BMP_BITS, &bits) || bits != common::BMP8_BITS) return 0;
    if (!ReadField(a, common::BMP_WIDTH, &uw) || !ReadField(a, common::BMP_HEIGHT, &uh)) return 0;
    const std::int32_t w = static_cast<std::int32_t>(uw), sh = static_cast<std::int32_t>(uh);
    // A negative height is a top-down file (what paint programs and image libraries also
    // write): the same rows in the other order.  -2^31 has no positive counterpart.
    const bool topdown = sh < 0;
    if (sh == INT32_MIN) return 0;
    const std::int32_t h = topdown ? -sh : sh;
    // Only files of a real size, whose pixels start inside the entry.
    const std::int64_t esize = CF_CSize(a);
    if (w <= 0 || h <= 0 || pixoff < common::BMP_HEADER_BYTES || pixoff > esize) return 0;
    const std::uint64_t total = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    const std::uint64_t dheap =
        mem_initialized ? static_cast<std::uint64_t>(mem_dheaptop - mem_sheaptop) : 0;
    if (total >= dheap) return 0;

    const bool created = (*var == nullptr);
    if (created) {
        if (!Surf_Create(var, w, h)) return 0;
    } else {
        if ((*var)->data) Surf_Free(*var);  // a store still held would otherwise leak
        (*var)->w = w;
        (*var)->h = h;
        if (!Surf_Alloc(*var)) {
            (*var)->w = (*var)->h = 0;
            return 0;
        }
    }
    if (CF_CSeek(a, static_cast<int>(pixoff)) != 1) {
        if (created)
            Surf_Dispose(var);
        else
            Surf_Free(*var), (*var)->w = (*var)->h = 0;
        return 0;
    }
    Surface *s = *var;
    // Rows a short entry does not supply stay 0, never what the heap held before.
    std::memset(s->data, 0, total);
    const int pad = static_cast<int>(common::Bmp8_Stride(static_cast<std::uint32_t>(w)) - w);
    for (std::int32_t i = 0; i < h; ++i) {
        std::uint8_t *row = s->data + static_cast<std::int64_t>(topdown ? i : h - 1 - i) * w;
        if (CF_CRead(a, row, i ? pad : 0, w) != w) break;
    }
    return 1;
}

int Vid_LoadPalFromBMP(CFArchive *a, const char *name) {
    if (CF_Curr(a, name) != 1) return 0;
    if (CF_CSeek(a, common::BMP_HEADER_BYTES) != 1) return 0;
    if (!vid_pal) {
        vid_pal = static_cast<std::uint8_t *>(Mem_SAlloc(768));
        if (!vid_pal) return 0;
    }
    std::uint8_t quad[common::BMP8_PALETTE_BYTES];
    std::memset(quad, 0, sizeof quad);  // entries a short file lacks are black
    CF_CRead(a, quad, 0, sizeof quad);
    for (std::uint32_t i = 0; i < common::BMP8_COLOURS; ++i) {
        const std::uint8_t *e = quad + common::BMP_PAL_ENTRY_BYTES * i;
        vid_pal[3 * i] = e[common::BMP_PAL_RED] >> 2;
        vid_pal[3 * i + 1] = e[common::BMP_PAL_GREEN] >> 2;
        vid_pal[3 * i + 2] = e[common::BMP_PAL_BLUE] >> 2;
    }
    return 1;
}

// Writes vid_buf as a BMP to f; false on any write error.
static bool WriteShot(common::OutFile *f) {
    const std::uint32_t w = static_cast<std::uint32_t>(vid_buf.w),
                        h = static_cast<std::uint32_t>(vid_buf.h);
    const std::uint32_t stride = common::Bmp8_Stride(w);
    std::uint8_t hdr[common::BMP_HEADER_BYTES], pal[common::BMP8_PALETTE_BYTES];
    common::Bmp8_Header(hdr, w, h);
    common::Bmp8_Palette(pal, vid_pal);
    if (!common::Out_Write(f, hdr, sizeof hdr) || !common::Out_Write(f, pal, sizeof pal))
        return false;
    static const std::uint8_t zeros[4] = {0, 0, 0, 0};
    for (std::uint32_t r = h; r-- > 0;) {
        if (!common::Out_Write(f, vid_buf.data + static_cast<std::size_t>(r) * w, w)) return false;
        if (stride > w && !common::Out_Write(f, zeros, stride - w)) return false;
    }
    return true;
}

// Names a screenshot may take: the date's own, then " 2" ... up to this many in all, so a
// folder full of one second's shots ends the search.
static const int kShotNames = 1000;

int Vid_PrintScr() {
    PlatTime t;
    std::memset(&t, 0, sizeof t);
    Plat_Now(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    // Failures are reported in the success line's own terms, short enough for one line.
    const char *fail = "Cannot write screen shot:%s.bmp";
    if (!vid_buf.data || vid_buf.w <= 0 || vid_buf.h <= 0) return Con_Printf(fail, stamp);
    // Whole or not at all: a full disk or a file-size limit leaves no torn picture.  Never in
    // another file's place: a shot of the same second, or anything else of that name, keeps
    // its name, and this one takes the next free one.
    static common::OutFile out;
    char name[96];
    std::snprintf(name, sizeof name, "screenshoot(%s).bmp", stamp);
    if (!common::Out_OpenNew(&out, name)) return Con_Printf(fail, stamp);
    if (!WriteShot(&out)) {
        common::Out_Abort(&out);
        return Con_Printf(fail, stamp);
    }
    int placed = -1;
    for (int n = 1; n <= kShotNames && placed < 0; ++n) {
        if (n > 1) std::snprintf(name, sizeof name, "screenshoot(%s) %d.bmp", stamp, n);
        placed = common::Out_CommitNew(&out, name);
    }
    if (placed != 1) {
        common::Out_Abort(&out);
        return Con_Printf(fail, stamp);
    }
    ++vid_scrshootn;
    return Con_Printf("Screen shot to file:%s.bmp", stamp);
}

void Bmp_ResetState() { vid_scrshootn = 0; }

}  // namespace grapher
