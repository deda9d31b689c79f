// webfront.cpp -- the web front end's browser-free logic: keys, the canvas's fit, screenshots.

#include "host/web/webfront.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/host.h"
#include "host/keytable.h"
#include "host/render.h"
#include "pc/machine.h"

namespace host {

namespace {

// One UTF-8 code point, no more: a character rather than a key's name.
bool IsOneCodePoint(const char *s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) return false;
    for (int i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    return s[len] == 0;
}

bool HasPrefix(const char *s, const char *p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

bool HasSuffix(const char *s, const char *suffix) {
    std::size_t n = std::strlen(s), k = std::strlen(suffix);
    return n >= k && std::strcmp(s + n - k, suffix) == 0;
}

// Reads a whole file of at most kMaxShotBytes; false when it cannot be had.
bool ReadWhole(const std::string &path, std::vector<std::uint8_t> *out) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    std::uint8_t chunk[16384];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        if (out->size() + n > kMaxShotBytes) {
            ok = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace

bool Web_KeyEvent(const char *code, const char *key, bool down) {
    if (!code) return false;
    // F11 is the browser's full screen (the page's own is its button); the program has no
    // use for it.
    if (std::strcmp(code, "F11") == 0) return false;
    int usage = Key_UsageForDomCode(code);
    if (usage < 0 || usage >= kUsageCount) return false;
    if (Key_ScanForUsage(usage).make == 0) return false;
    std::vector<std::uint8_t> bytes;
    if (down) {
        Key_LayoutDown(usage, &bytes);
        // key names the character typed, or the key itself ("Enter", "Shift", "Dead"): only
        // one character (one code point) is text.
        if (key && key[0] && IsOneCodePoint(key)) Key_LayoutText(key, &bytes);
        Key_LayoutSettle(&bytes);
    } else {
        Key_LayoutUp(usage, &bytes);
    }
    Host_QueueKeys(bytes);
    return true;
}

int Web_ReleaseHeld() {
    std::vector<std::uint8_t> bytes;
    int released = Key_LayoutReleaseAll(&bytes);
    Host_QueueKeys(bytes);
    return released;
}

bool Web_Held(int usage) { return Key_LayoutHeld(usage); }

bool Web_TapKey(int usage) {
    if (usage < 0 || usage >= kUsageCount || Key_ScanForUsage(usage).make == 0) return false;
    std::vector<std::uint8_t> bytes;
    Key_LayoutDown(usage, &bytes);
    Key_LayoutSettle(&bytes);
    Key_LayoutUp(usage, &bytes);
    Host_QueueKeys(bytes);
    return !bytes.empty();
}

bool Web_TypeChar(long codePoint) {
    if (codePoint == '\n' || codePoint == '\r') return Web_TapKey(kUsageEnter);
    if (codePoint == '\b') return Web_TapKey(kUsageBackspace);
    std::vector<std::uint8_t> bytes;
    const bool typed = Key_LayoutTypeChar(codePoint, &bytes);
    Host_QueueKeys(bytes);
    return typed;
}

WebFit Web_Fit(int fw, int fh, int availW, int availH, bool aspect) {
    WebFit fit;
    if (fw <= 0 || fh <= 0 || fw > kMaxFrameSide || fh > kMaxFrameSide) return fit;
    if (availW < 1) availW = 1;
    if (availH < 1) availH = 1;
    const int dw = fw, dh = aspect ? (fw * 3 + 2) / 4 : fh;
    double f = std::fmin(static_cast<double>(availW) / dw, static_cast<double>(availH) / dh);
    if (!aspect && f >= 1.0) f = std::floor(f);
    // Past the largest blow-up the canvas would have to be stretched up by the browser,
    // which is the blur this fit is there to avoid: a huge page shows the frame at most that big.
    f = std::fmin(
        f, kMaxBlowUp * std::fmin(static_cast<double>(fw) / dw, static_cast<double>(fh) / dh));
    fit.cssW = std::max(1, static_cast<int>(std::lround(dw * f)));
    fit.cssH = std::max(1, static_cast<int>(std::lround(dh * f)));
    // The blow-up is never smaller than the frame and never more than a whole step past
    // what is shown, so the smoothing that follows only ever shrinks a little.
    int nx = std::max(1, (fit.cssW + fw - 1) / fw), ny = std::max(1, (fit.cssH + fh - 1) / fh);
    fit.backW = fw * nx;
    fit.backH = fh * ny;
    fit.exact = fit.backW == fit.cssW && fit.backH == fit.cssH;
    // The same whole multiple both ways needs no blow-up of the page's own: the browser's
    // nearest-neighbour one is as crisp.
    if (fit.exact && nx == ny) {
        fit.backW = fw;
        fit.backH = fh;
    }
    return fit;
}

WebRect Web_ChangedRect(const RenderFrame &before, const RenderFrame &now) {
    WebRect r;
    const int w = now.width, h = now.height;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    if (w <= 0 || h <= 0 || now.rgba.size() != row * h) return r;
    if (before.width != w || before.height != h || before.rgba.size() != now.rgba.size()) {
        r.w = w;
        r.h = h;
        return r;
    }
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *a = before.rgba.data() + row * y, *b = now.rgba.data() + row * y;
        if (std::memcmp(a, b, row) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0, x1 = w - 1;
        while (std::memcmp(a + 4 * x0, b + 4 * x0, 4) == 0) ++x0;
        while (std::memcmp(a + 4 * x1, b + 4 * x1, 4) == 0) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) return r;
    r.x = left;
    r.y = top;
    r.w = right - left + 1;
    r.h = bottom - top + 1;
    return r;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int Web_HashText(const char *hash, std::string *text) {
    text->clear();
    if (!hash || std::strncmp(hash, "#e=", 3) != 0) return 0;
    const char *p = hash + 3;
    const std::size_t n = strnlen(p, kMaxHashText + 1);
    if (n > kMaxHashText) return 0;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != '%') {
            out += p[i];
            continue;
        }
        if (i + 2 >= n) return 0;  // an escape cut short
        const int hi = HexDigit(p[i + 1]), lo = HexDigit(p[i + 2]);
        if (hi < 0 || lo < 0) return 0;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    *text = out;
    return 1;
}

std::string Web_LinkText(const char *editLine) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char *p = editLine ? editLine : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-_.~!*'()", static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int Web_TakeShots(const char *dir, std::vector<WebShot> *out) {
    if (!out) return 0;
    out->clear();
    if (!dir) return 0;
    DIR *d = opendir(dir);
    if (!d) return 0;
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        if (HasPrefix(e->d_name, "screenshoot(") && HasSuffix(e->d_name, ".bmp"))
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    const std::time_t now = std::time(nullptr);
    for (const std::string &name : names) {
        std::string path = std::string(dir) + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_size == 0) {
            // A name handed over before: kept while a shot could still come by it.
            const bool old = now - st.st_mtime >= kShotNameHoldSeconds;
            if (old || st.st_mtime > now + kShotNameHoldSeconds) std::remove(path.c_str());
            continue;
        }
        WebShot shot;
        shot.name = name;
        bool ok = ReadWhole(path, &shot.bytes);
        if (truncate(path.c_str(), 0) != 0) std::remove(path.c_str());
        if (ok) out->push_back(std::move(shot));
    }
    return static_cast<int>(out->size());
}

}  // namespace host
