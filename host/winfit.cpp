// winfit.cpp -- the window's scale and place on the desktop, and the frame's letterbox in it.

#include "host/winfit.h"

#include <algorithm>
#include <cmath>

#include "host/options.h"

namespace host {

int WinFit_Scale(int dw, int dh, int requested, const WinRect &usable, const WinBorders &b) {
    int limit = requested > 0 ? std::min(requested, kMaxScale) : kMaxScale;
    if (dw <= 0 || dh <= 0) return 1;
    const long long bw = std::max(0, b.left) + std::max(0, b.right);
    const long long bh = std::max(0, b.top) + std::max(0, b.bottom);
    // The margin keeps the window clear of the desktop's edges and panels it may not know of.
    int s = 1;
    while (s < limit && (static_cast<long long>(dw) * (s + 1) + bw) * 10 <= usable.w * 9LL &&
           (static_cast<long long>(dh) * (s + 1) + bh) * 10 <= usable.h * 9LL)
        ++s;
    return s;
}

int WinFit_Size(int dw, int dh, int requested, const WinRect &usable, const WinBorders &b, int *w,
                int *h) {
    const int s = WinFit_Scale(dw, dh, requested, usable, b);
    *w = dw * s;
    *h = dh * s;
    if (dw <= 0 || dh <= 0) return s;
    const long long roomW =
        usable.w - static_cast<long long>(std::max(0, b.left)) - std::max(0, b.right);
    const long long roomH =
        usable.h - static_cast<long long>(std::max(0, b.top)) - std::max(0, b.bottom);
    if (roomW <= 0 || roomH <= 0 || (dw <= roomW && dh <= roomH)) return s;
    // The side that runs out first sets the size; the other keeps the frame's shape, rounded
    // down so that it fits too.
    if (roomW * dh <= roomH * dw) {
        *w = static_cast<int>(roomW);
        *h = static_cast<int>(std::max(1LL, roomW * dh / dw));
    } else {
        *h = static_cast<int>(roomH);
        *w = static_cast<int>(std::max(1LL, roomH * dw / dh));
    }
    return 0;
}

namespace {

// The start of a span of length n centred at c, inside [lo, lo + room) as far as it can be.
int Clamp(int c, int n, int lo, int room) {
    int start = c - n / 2;
    if (start + n > lo + room) start = lo + room - n;
    if (start < lo) start = lo;
    return start;
}

}  // namespace

void WinFit_Place(int cx, int cy, int w, int h, const WinRect &usable, const WinBorders &b, int *x,
                  int *y) {
    const int fw = w + std::max(0, b.left) + std::max(0, b.right);
    const int fh = h + std::max(0, b.top) + std::max(0, b.bottom);
    *x = Clamp(cx, fw, usable.x, usable.w) + std::max(0, b.left);
    *y = Clamp(cy, fh, usable.y, usable.h) + std::max(0, b.top);
}

void WinFit_Centre(int x, int y, int w, int h, const WinBorders &b, int *cx, int *cy) {
    const int fw = w + std::max(0, b.left) + std::max(0, b.right);
    const int fh = h + std::max(0, b.top) + std::max(0, b.bottom);
    *cx = x - std::max(0, b.left) + fw / 2;
    *cy = y - std::max(0, b.top) + fh / 2;
}

WinRect WinFit_Letterbox(int ow, int oh, int dw, int dh) {
    WinRect r;
    if (ow <= 0 || oh <= 0 || dw <= 0 || dh <= 0) return r;
    double f = std::fmin(static_cast<double>(ow) / dw, static_cast<double>(oh) / dh);
    if (f >= 1.0) {
        // Whole factors by integer division: a double quotient may land a hair under.
        f = std::min(ow / dw, oh / dh);
        r.w = dw * static_cast<int>(f);
        r.h = dh * static_cast<int>(f);
    } else {
        r.w = std::max(1, static_cast<int>(std::lround(dw * f)));
        r.h = std::max(1, static_cast<int>(std::lround(dh * f)));
    }
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

}  // namespace host
