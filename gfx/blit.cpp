// blit.cpp -- the blitters.  Clipping is done once per call in 64-bit arithmetic; the
// inner loops only add, shift and look up.
#include "gfx/blit.h"

#include <cstring>
#include <type_traits>

#include "gfx/coltab.h"

namespace grapher {

namespace {

typedef std::int64_t i64;

inline i64 Min(i64 a, i64 b) { return a < b ? a : b; }
inline i64 Max(i64 a, i64 b) { return a > b ? a : b; }

bool Valid(const Rect *a, const Rect *b, const Surface *s, const Surface *d) {
    return a && b && s && d && s->data && d->data && s->w > 0 && s->h > 0 && d->w > 0 && d->h > 0;
}

// The same-size block: rectangle-relative columns [ul, ur) and rows [vt, vb).
struct Block {
    i64 sx, sy, dx, dy, cols, rows;
};

bool ClipSame(const Rect *a, const Rect *b, const Surface *s, const Surface *d, Block *k) {
    if (!Valid(a, b, s, d)) return false;
    // Skipping the larger of two overhangs on one side keeps both pixels inside their
    // surfaces and draws all of the visible overlap.
    const i64 ul = Max(0, Max(-static_cast<i64>(a->x), -static_cast<i64>(b->x)));
    const i64 vt = Max(0, Max(-static_cast<i64>(a->y), -static_cast<i64>(b->y)));
    const i64 ur =
        Min(Min(a->w, static_cast<i64>(s->w) - a->x), Min(b->w, static_cast<i64>(d->w) - b->x));
    const i64 vb =
        Min(Min(a->h, static_cast<i64>(s->h) - a->y), Min(b->h, static_cast<i64>(d->h) - b->y));
    if (ur - ul <= 0 || vb - vt <= 0) return false;
    k->sx = a->x + ul;
    k->sy = a->y + vt;
    k->dx = b->x + ul;
    k->dy = b->y + vt;
    k->cols = ur - ul;
    k->rows = vb - vt;
    return true;
}

// Scaled mapping: destination columns [i0, i1) and rows [j0, j1) of B are drawn; column i
// samples source column a.x + (i * xstep >> 16).
struct Scale {
    i64 i0, i1, j0, j1;
    std::uint64_t xstep, ystep;
};

// First i >= 0 with floor(i * step / 65536) >= k (k >= 0).
inline i64 FirstAt(i64 k, std::uint64_t step) {
    return static_cast<i64>(((static_cast<std::uint64_t>(k) << 16) + step - 1) / step);
}

bool Range(i64 ax, i64 aw, i64 sw, i64 bx, i64 bw, i64 dw, std::uint64_t step, i64 *lo, i64 *hi) {
    i64 l = Max(0, -bx), h = Min(bw, dw - bx);
    if (ax < 0) l = Max(l, FirstAt(-ax, step));
    if (sw - ax <= 0) return false;
    if (sw - ax < aw) h = Min(h, FirstAt(sw - ax, step));
    *lo = l;
    *hi = h;
    return h > l;
}

bool ClipScaled(const Rect *a, const Rect *b, const Surface *s, const Surface *d, Scale *c) {
    if (!Valid(a, b, s, d) || a->w <= 0 || a->h <= 0 || b->w <= 0 || b->h <= 0) return false;
    c->xstep = (static_cast<std::uint64_t>(a->w) << 16) / static_cast<std::uint64_t>(b->w);
    c->ystep = (static_cast<std::uint64_t>(a->h) << 16) / static_cast<std::uint64_t>(b->h);
    if (c->xstep == 0 || c->ystep == 0) return false;
    return Range(a->x, a->w, s->w, b->x, b->w, d->w, c->xstep, &c->i0, &c->i1) &&
           Range(a->y, a->h, s->h, b->y, b->h, d->h, c->ystep, &c->j0, &c->j1);
}

// Pixel operations: Op(s, d) -> new d.  kReadsDest tells the scaled loop whether a repeated
// source row gives a repeated destination row (true when d is not read).
struct OpCopy {
    static constexpr bool kReadsDest = false;
    std::uint8_t operator()(std::uint8_t s, std::uint8_t) const { return s; }
};
struct OpKey {
    static constexpr bool kReadsDest = true;
    std::uint8_t operator()(std::uint8_t s, std::uint8_t d) const { return s ? s : d; }
};
struct OpFade {
    static constexpr bool kReadsDest = false;
    std::uint8_t lut[256];
    std::uint8_t operator()(std::uint8_t s, std::uint8_t) const { return lut[s]; }
};
struct OpBlend {
    static constexpr bool kReadsDest = true;
    std::uint8_t lut[256];
    const std::uint8_t *tab;  // TRANSP8Tab + t
    int shift;
    std::uint8_t operator()(std::uint8_t s, std::uint8_t d) const {
        return tab[(static_cast<std::size_t>(lut[s]) << 8 | d) << shift];
    }
};

bool MakeFade(int f, OpFade *op) {
    if (!FADE8Tab || f < 0 || f >= FADE8TabSize || FADE8TabShift < 0 ||
        FADE8TabShift > FADE_MAXSHIFT)
        return false;
    const std::uint8_t *t = FADE8Tab + f;
    for (int s = 0; s < 256; ++s) op->lut[s] = t[static_cast<std::size_t>(s) << FADE8TabShift];
    return true;
}

bool MakeBlend(int f, int t, OpBlend *op) {
    OpFade fade;
    if (!MakeFade(f, &fade) || !TRANSP8Tab || t < 0 || t >= TRANSP8TabSize || TRANSP8TabShift < 0 ||
        TRANSP8TabShift > TRANSP_MAXSHIFT)
        return false;
    std::memcpy(op->lut, fade.lut, 256);
    op->tab = TRANSP8Tab + t;
    op->shift = TRANSP8TabShift;
    return true;
}

template <class Op>
std::uint8_t *BlitSame(const Rect *a, const Rect *b, const Surface *s, Surface *d, const Op &op) {
    Block k;
    if (!ClipSame(a, b, s, d, &k)) return nullptr;
    const std::uint8_t *sp = s->data + k.sy * s->w + k.sx;
    std::uint8_t *dp = d->data + k.dy * d->w + k.dx;
    for (i64 r = 0; r < k.rows; ++r, sp += s->w, dp += d->w)
        for (i64 c = 0; c < k.cols; ++c) dp[c] = op(sp[c], dp[c]);
    return d->data;
}

template <>
std::uint8_t *BlitSame<OpCopy>(const Rect *a, const Rect *b, const Surface *s, Surface *d,
                               const OpCopy &) {
    Block k;
    if (!ClipSame(a, b, s, d, &k)) return nullptr;
    const std::uint8_t *sp = s->data + k.sy * s->w + k.sx;
    std::uint8_t *dp = d->data + k.dy * d->w + k.dx;
    // memmove: a surface blitted onto itself may overlap.
    for (i64 r = 0; r < k.rows; ++r, sp += s->w, dp += d->w)
        std::memmove(dp, sp, static_cast<std::size_t>(k.cols));
    return d->data;
}

// Run lengths of one scaled row (see BlitScaled); a row never has more runs than pixels.
constexpr i64 kMaxRuns = 65536;
std::uint16_t blit_runs[kMaxRuns];

template <class Op>
std::uint8_t *BlitScaled(const Rect *a, const Rect *b, const Surface *s, Surface *d, const Op &op) {
    Scale c;
    if (!ClipScaled(a, b, s, d, &c)) return nullptr;
    const i64 cols = c.i1 - c.i0;
    // Horizontal start as a 16.16 column of the source row; never negative by the clip.
    const std::uint64_t x0 = static_cast<std::uint64_t>(static_cast<i64>(a->x) * 65536 +
                                                        c.i0 * static_cast<i64>(c.xstep));
    const std::uint64_t ystart = static_cast<std::uint64_t>(c.j0) * c.ystep;
    i64 sy = a->y + static_cast<i64>(ystart >> 16);  // source row, inside the surface by the clip
    std::uint64_t yfrac = ystart & 0xFFFF;
    std::uint8_t *drow = d->data + (b->y + c.j0) * static_cast<i64>(d->w) + b->x + c.i0;
    const std::uint8_t *lastsrc = nullptr;
    const std::uint8_t *lastdst = nullptr;
    const std::uint64_t xstep = c.xstep;
    // Enlarging with an operation that ignores the destination: every source column of the
    // span becomes a run of whole destination pixels, the same runs in every row, so they
    // are measured once here and each row then writes one word per source pixel.
    i64 nruns = 0;
    if (!Op::kReadsDest && xstep < 65536 && cols < kMaxRuns) {
        std::uint64_t pos = x0;
        std::uint64_t prev = pos >> 16;
        std::uint16_t len = 0;
        for (i64 i = 0; i < cols; ++i, pos += xstep) {
            if ((pos >> 16) != prev) {
                blit_runs[nruns++] = len;
                len = 0;
                prev = pos >> 16;
            }
            ++len;
        }
        blit_runs[nruns++] = len;
    }
    for (i64 j = c.j0; j < c.j1; ++j) {
        const std::uint8_t *srow = s->data + sy * s->w;
        if (!Op::kReadsDest && srow == lastsrc) {
            // A repeated source row makes the same destination row: copy it, don't resample.
            std::memcpy(drow, lastdst, static_cast<std::size_t>(cols));
        } else {
            if (nruns) {
                const std::uint8_t *sp = srow + (x0 >> 16);
                std::uint8_t *dp = drow;
                const std::uint8_t *end = drow + cols;
                for (i64 k = 0; k < nruns; ++k) {
                    const std::uint8_t v = op(sp[k], 0);
                    const std::uint16_t n = blit_runs[k];
                    if (n <= 8 && end - dp >= 8) {
                        // The word may spill past the run; the following runs overwrite it.
                        std::uint64_t w = v;
                        w |= w << 8;
                        w |= w << 16;
                        w |= w << 32;
                        std::memcpy(dp, &w, 8);
                    } else {
                        std::memset(dp, v, n);
                    }
                    dp += n;
                }
            } else if (xstep == 65536) {
                // One source column per destination column: a straight run.
                const std::uint8_t *sp = srow + (x0 >> 16);
                if (!Op::kReadsDest && std::is_same<Op, OpCopy>::value)
                    std::memcpy(drow, sp, static_cast<std::size_t>(cols));
                else
                    for (i64 i = 0; i < cols; ++i) drow[i] = op(sp[i], drow[i]);
            } else {
                std::uint64_t pos = x0;
                i64 i = 0;
                for (; i + 4 <= cols; i += 4, pos += 4 * xstep) {
                    const std::uint8_t p0 = srow[pos >> 16], p1 = srow[(pos + xstep) >> 16];
                    const std::uint8_t p2 = srow[(pos + 2 * xstep) >> 16],
                                       p3 = srow[(pos + 3 * xstep) >> 16];
                    drow[i] = op(p0, drow[i]);
                    drow[i + 1] = op(p1, drow[i + 1]);
                    drow[i + 2] = op(p2, drow[i + 2]);
                    drow[i + 3] = op(p3, drow[i + 3]);
                }
                for (; i < cols; ++i, pos += xstep) drow[i] = op(srow[pos >> 16], drow[i]);
            }
            lastsrc = srow;
            lastdst = drow;
        }
        drow += d->w;
        yfrac += c.ystep;
        if (yfrac >= 65536) {
            sy += static_cast<i64>(yfrac >> 16);
            yfrac &= 0xFFFF;
        }
    }
    return d->data;
}

// One walk for both families: same size (Scaled false) or stretched (Scaled true).
template <bool Scaled, class Op>
std::uint8_t *Blit(const Rect *a, const Rect *b, const Surface *s, Surface *d, const Op &op) {
    if constexpr (Scaled)
        return BlitScaled(a, b, s, d, op);
    else
        return BlitSame(a, b, s, d, op);
}
template <bool Scaled>
std::uint8_t *BlitFaded(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f) {
    OpFade op;
    return MakeFade(f, &op) ? Blit<Scaled>(a, b, s, d, op) : nullptr;
}
template <bool Scaled>
std::uint8_t *BlitBlended(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f,
                          int t) {
    OpBlend op;
    return MakeBlend(f, t, &op) ? Blit<Scaled>(a, b, s, d, op) : nullptr;
}

}  // namespace

std::uint8_t *DrawSurface8(const Rect *a, const Rect *b, const Surface *s, Surface *d) {
    return Blit<false>(a, b, s, d, OpCopy());
}
std::uint8_t *DrawSurface8C(const Rect *a, const Rect *b, const Surface *s, Surface *d) {
    return Blit<false>(a, b, s, d, OpKey());
}
std::uint8_t *DrawSurface8F(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f) {
    return BlitFaded<false>(a, b, s, d, f);
}
std::uint8_t *DrawSurface8T(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f,
                            int t) {
    return BlitBlended<false>(a, b, s, d, f, t);
}
std::uint8_t *DrawSurface8S(const Rect *a, const Rect *b, const Surface *s, Surface *d) {
    return Blit<true>(a, b, s, d, OpCopy());
}
std::uint8_t *DrawSurface8CS(const Rect *a, const Rect *b, const Surface *s, Surface *d) {
    return Blit<true>(a, b, s, d, OpKey());
}
std::uint8_t *DrawSurface8FS(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f) {
    return BlitFaded<true>(a, b, s, d, f);
}
std::uint8_t *DrawSurface8TS(const Rect *a, const Rect *b, const Surface *s, Surface *d, int f,
                             int t) {
    return BlitBlended<true>(a, b, s, d, f, t);
}

}  // namespace grapher
