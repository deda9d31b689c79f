// record.cpp -- --record: presented frames compared with the last one recorded and encoded
// with giflib into a bounded buffer in memory, which is written out whole at the end.

#include "host/record.h"

#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/outfile.h"
#include "host/render.h"

namespace host {

namespace {

static_assert(sizeof(GifColorType) == 3, "a colour table is 256 packed RGB triples");

constexpr std::size_t kMiB = 1u << 20;
constexpr int kMaxDelay = 65535;  // a GIF delay is 16 bits of hundredths

// The GIF as it is encoded, in memory from malloc: an allocation that fails stops the
// recording instead of ending the program, and the buffer never grows past its limit.
struct GifBytes {
    std::uint8_t *data = nullptr;
    std::size_t size = 0, cap = 0, limit = 0;
    bool full = false;      // a write would have passed the limit
    bool noMemory = false;  // the buffer could not grow
};

int PutBytes(GifFileType *gif, const GifByteType *bytes, int n) {
    GifBytes *b = static_cast<GifBytes *>(gif->UserData);
    if (n <= 0) return 0;
    const std::size_t need = b->size + static_cast<std::size_t>(n);
    if (need > b->limit) {
        b->full = true;
        return 0;
    }
    if (need > b->cap) {
        std::size_t cap = b->cap ? b->cap : 65536;
        while (cap < need) cap *= 2;
        if (cap > b->limit) cap = b->limit;
        void *p = std::realloc(b->data, cap);
        if (!p) {
            b->noMemory = true;
            return 0;
        }
        b->data = static_cast<std::uint8_t *>(p);
        b->cap = cap;
    }
    std::memcpy(b->data + b->size, bytes, static_cast<std::size_t>(n));
    b->size = need;
    return n;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

typedef GifColorType Palette[256];

struct Recording {
    bool taking = false;
    bool finished = true;
    std::string path;
    std::FILE *log = nullptr;
    RecLimits limits;
    GifFileType *gif = nullptr;  // open from the first frame on
    GifBytes out;
    int w = 0, h = 0;  // the first frame's size, which the GIF keeps
    Palette global;    // the first frame's colours: the global colour table
    // The frame on show, the last one recorded.  It is written out (its rectangle cut from
    // `last`) once the next change or the end tells how long it was shown.
    std::uint8_t *last = nullptr;
    Palette lastPal;
    bool pending = false;
    Rect rect;
    double start = 0;  // the clock when the first frame was shown
    std::uint64_t frames = 0, centis = 0;
    IndexFrame text;  // the text screen's pixels, when that is what is shown
};

Recording g_rec;

void Say(const char *line) {
    if (g_rec.log) std::fprintf(g_rec.log, "grapher: %s\n", line);
}

void StopTaking(const char *why) {
    g_rec.taking = false;
    char line[256];
    std::snprintf(line, sizeof line, "the recording stopped %s; the run goes on", why);
    Say(line);
}

void Release() {
    if (g_rec.gif) {
        int err = 0;
        g_rec.out.limit = 0;  // nothing more is written: this only frees giflib's state
        EGifCloseFile(g_rec.gif, &err);
        g_rec.gif = nullptr;
    }
    std::free(g_rec.out.data);
    std::free(g_rec.last);
    g_rec.out = GifBytes();
    g_rec.last = nullptr;
    g_rec.text = IndexFrame();
}

void ToPalette(const std::uint8_t *dac, Palette pal) {
    for (int i = 0; i < 256; ++i) {
        pal[i].Red = Render_Dac8(dac[i * 3 + 0]);
        pal[i].Green = Render_Dac8(dac[i * 3 + 1]);
        pal[i].Blue = Render_Dac8(dac[i * 3 + 2]);
    }
}

// The shown frame's palette indexes: the graphics modes' own, the text screen's as the
// renderer draws it.  false for a display the renderer would refuse.
bool PixelsOf(const vpc::DisplayState &d, const std::uint8_t **pixels, int *w, int *h) {
    if (d.dac == nullptr) return false;
    if (d.kind == vpc::DisplayKind::Text) {
        if (!Render_Indexes(d, vpc::RomFont8x8(), &g_rec.text)) return false;
        *pixels = g_rec.text.indexes.data();
        *w = g_rec.text.width;
        *h = g_rec.text.height;
        return true;
    }
    if (d.pixels == nullptr || d.width <= 0 || d.height <= 0 || d.width > kMaxFrameSide ||
        d.height > kMaxFrameSide)
        return false;
    *pixels = d.pixels;
    *w = d.width;
    *h = d.height;
    return true;
}

// The smallest rectangle holding every pixel whose colour differs from the last recorded
// frame's; false when there is none.  With an unchanged palette the indexes tell.
bool ChangedRect(const std::uint8_t *cur, const Palette pal, Rect *r) {
    const bool samePal = std::memcmp(pal, g_rec.lastPal, sizeof(Palette)) == 0;
    std::uint32_t now[256], before[256];
    for (int i = 0; i < 256; ++i) {
        now[i] = (pal[i].Red << 16) | (pal[i].Green << 8) | pal[i].Blue;
        before[i] =
            (g_rec.lastPal[i].Red << 16) | (g_rec.lastPal[i].Green << 8) | g_rec.lastPal[i].Blue;
    }
    int x0 = g_rec.w, x1 = -1, y0 = g_rec.h, y1 = -1;
    for (int y = 0; y < g_rec.h; ++y) {
        const std::uint8_t *a = g_rec.last + static_cast<std::size_t>(y) * g_rec.w;
        const std::uint8_t *b = cur + static_cast<std::size_t>(y) * g_rec.w;
        if (samePal && std::memcmp(a, b, static_cast<std::size_t>(g_rec.w)) == 0) continue;
        int first = -1, lastX = -1;
        for (int x = 0; x < g_rec.w; ++x) {
            if (samePal ? a[x] == b[x] : before[a[x]] == now[b[x]]) continue;
            if (first < 0) first = x;
            lastX = x;
        }
        if (first < 0) continue;
        if (first < x0) x0 = first;
        if (lastX > x1) x1 = lastX;
        if (y < y0) y0 = y;
        y1 = y;
    }
    if (y1 < 0) return false;
    *r = Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return true;
}

// Writes out the frame on show, shown until clock second `until`: its delay, then its
// rectangle with its own colour table where its palette is not the first frame's.  A frame
// that does not fit (the limit, memory) is taken back whole and the recording stops.
bool WriteOut(double until) {
    if (!g_rec.pending) return true;
    g_rec.pending = false;
    const std::size_t before = g_rec.out.size;
    // Rounded on the running total: the remainders carry on, so the sum stays right.
    long long total = std::llround((until - g_rec.start) * 100.0);
    if (total < static_cast<long long>(g_rec.centis)) total = static_cast<long long>(g_rec.centis);
    long long delay = total - static_cast<long long>(g_rec.centis);
    if (delay > kMaxDelay) delay = kMaxDelay;
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ColorMapObject own{256, 8, false, g_rec.lastPal};
    const bool local = std::memcmp(g_rec.lastPal, g_rec.global, sizeof(Palette)) != 0;
    const Rect &r = g_rec.rect;
    // giflib drops, unfreed, the colour table of the image before when the next comes
    // without one of its own: it is given back here first.
    if (!local && g_rec.gif->Image.ColorMap) {
        GifFreeMapObject(g_rec.gif->Image.ColorMap);
        g_rec.gif->Image.ColorMap = nullptr;
    }
    bool ok =
        EGifPutExtension(g_rec.gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
        EGifPutImageDesc(g_rec.gif, r.x, r.y, r.w, r.h, false, local ? &own : nullptr) == GIF_OK;
    for (int y = 0; ok && y < r.h; ++y) {
        GifPixelType *row = g_rec.last + static_cast<std::size_t>(r.y + y) * g_rec.w + r.x;
        ok = EGifPutLine(g_rec.gif, row, r.w) == GIF_OK;
    }
    if (!ok) {
        g_rec.out.size = before;
        char why[96];
        if (g_rec.out.full) {
            const std::size_t b = g_rec.limits.bytes;
            if (b % kMiB == 0)
                std::snprintf(why, sizeof why, "at its limit of %zu MiB", b / kMiB);
            else
                std::snprintf(why, sizeof why, "at its limit of %zu bytes", b);
        } else if (g_rec.out.noMemory || g_rec.gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM) {
            std::snprintf(why, sizeof why, "for want of memory");
        } else {
            std::snprintf(why, sizeof why, "on a GIF error (%s)", GifErrorString(g_rec.gif->Error));
        }
        StopTaking(why);
        return false;
    }
    g_rec.centis += static_cast<std::uint64_t>(delay);
    ++g_rec.frames;
    return true;
}

// The first frame: the GIF's screen at its size with its colours, looping for ever.
bool Begin(const std::uint8_t *pixels, int w, int h, const Palette pal) {
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    g_rec.last = static_cast<std::uint8_t *>(std::malloc(n));
    int err = 0;
    if (g_rec.last) g_rec.gif = EGifOpen(&g_rec.out, PutBytes, &err);
    if (!g_rec.gif) {
        StopTaking("for want of memory");
        return false;
    }
    g_rec.w = w;
    g_rec.h = h;
    std::memcpy(g_rec.global, pal, sizeof(Palette));
    std::memcpy(g_rec.lastPal, pal, sizeof(Palette));
    std::memcpy(g_rec.last, pixels, n);
    EGifSetGifVersion(g_rec.gif, true);
    ColorMapObject global{256, 8, false, g_rec.global};
    static const GifByteType kLoop[3] = {1, 0, 0};  // sub-block 1: repeat count 0, for ever
    bool ok = EGifPutScreenDesc(g_rec.gif, w, h, 8, 0, &global) == GIF_OK &&
              EGifPutExtensionLeader(g_rec.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(g_rec.gif, 11, "NETSCAPE2.0") == GIF_OK &&
              EGifPutExtensionBlock(g_rec.gif, 3, kLoop) == GIF_OK &&
              EGifPutExtensionTrailer(g_rec.gif) == GIF_OK;
    if (!ok) {
        StopTaking(g_rec.out.full ? "at its limit" : "for want of memory");
        return false;
    }
    g_rec.rect = Rect{0, 0, w, h};
    g_rec.pending = true;
    return true;
}

}  // namespace

void Rec_ResetState() {
    Release();
    g_rec = Recording();
}

void Rec_Start(const std::string &path, std::FILE *log, const RecLimits &limits) {
    Rec_ResetState();
    g_rec.path = path;
    g_rec.log = log;
    g_rec.limits = limits;
    // One byte stays free for the trailer that ends the file.
    g_rec.out.limit = limits.bytes > 0 ? limits.bytes - 1 : 0;
    g_rec.taking = true;
    g_rec.finished = false;
}

bool Rec_Taking() { return g_rec.taking; }

std::uint64_t Rec_Frames() { return g_rec.frames; }

std::uint64_t Rec_Centiseconds() { return g_rec.centis; }

void Rec_Frame(const vpc::DisplayState &d, double now) {
    if (!g_rec.taking) return;
    if (g_rec.gif && now - g_rec.start >= g_rec.limits.seconds) {
        WriteOut(g_rec.start + g_rec.limits.seconds);
        char why[64];
        std::snprintf(why, sizeof why, "at its limit of %g s", g_rec.limits.seconds);
        if (g_rec.taking) StopTaking(why);
        return;
    }
    const std::uint8_t *pixels = nullptr;
    int w = 0, h = 0;
    if (!PixelsOf(d, &pixels, &w, &h)) return;
    Palette pal;
    ToPalette(d.dac, pal);
    if (!g_rec.gif) {
        g_rec.start = now;
        Begin(pixels, w, h, pal);
        return;
    }
    if (w != g_rec.w || h != g_rec.h) {
        if (!WriteOut(now)) return;
        char why[96];
        std::snprintf(why, sizeof why, "at a change to a %dx%d frame (the GIF keeps %dx%d)", w, h,
                      g_rec.w, g_rec.h);
        StopTaking(why);
        return;
    }
    Rect r;
    if (!ChangedRect(pixels, pal, &r)) return;
    if (!WriteOut(now)) return;
    std::memcpy(g_rec.last, pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::memcpy(g_rec.lastPal, pal, sizeof(Palette));
    g_rec.rect = r;
    g_rec.pending = true;
}

int Rec_Finish(double now) {
    if (g_rec.finished) return 0;
    g_rec.finished = true;
    if (g_rec.taking) {
        const double end = g_rec.start + g_rec.limits.seconds;
        WriteOut(now < end ? now : end);
        g_rec.taking = false;
    }
    char line[8600];
    if (g_rec.frames == 0) {
        std::snprintf(line, sizeof line,
                      "nothing was recorded (no frame was shown); '%s' is not written",
                      g_rec.path.c_str());
        Say(line);
        Release();
        return 0;
    }
    // The trailer goes into the byte kept for it.
    g_rec.out.limit = g_rec.limits.bytes;
    int err = 0;
    const int closed = EGifCloseFile(g_rec.gif, &err);
    g_rec.gif = nullptr;
    common::OutFile out;
    int ok = 0;
    char why[8400];
    if (closed != GIF_OK) {
        std::snprintf(why, sizeof why, "cannot end '%s': %s", g_rec.path.c_str(),
                      GifErrorString(err));
    } else if (!common::Out_Open(&out, g_rec.path.c_str()) ||
               !common::Out_Write(&out, g_rec.out.data, g_rec.out.size) ||
               !common::Out_Commit(&out)) {
        common::Out_Abort(&out);
        common::Out_Message(&out, why, sizeof why);
    } else {
        ok = 1;
    }
    if (ok)
        std::snprintf(line, sizeof line, "recorded '%s': %llu frames, %llu.%02llu s",
                      g_rec.path.c_str(), static_cast<unsigned long long>(g_rec.frames),
                      static_cast<unsigned long long>(g_rec.centis / 100),
                      static_cast<unsigned long long>(g_rec.centis % 100));
    else
        std::snprintf(line, sizeof line, "the recording is lost: %s", why);
    Say(line);
    Release();
    return ok;
}

}  // namespace host
