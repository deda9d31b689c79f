// window.cpp -- the SDL2 window: the rendered display, scaled crisp, and keys as scan codes.
//
// The frame goes into a streaming texture of its own size.  When the window's area is a
// whole multiple of it, that texture is copied with nearest-neighbour sampling and nothing
// else; otherwise (4:3 aspect, full screen) it is first blown up by whole numbers per axis
// into a target texture, nearest-neighbour, and only that large picture is filtered down to
// the final fit, so pixels stay sharp and the filter touches just the seams between them.

#include "host/sdl/window.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/render.h"
#include "pc/machine.h"

namespace host {

namespace {

struct Window {
    bool open = false;
    HostOptions opt;
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *frameTex = nullptr;  // the frame at its own size
    int texW = 0, texH = 0;
    SDL_Texture *bigTex = nullptr;    // the whole-number blow-up for non-integer fits
    int bigW = 0, bigH = 0;
    bool bigFailed = false;
    RenderFrame frame;
    // What the title and the window size were made for.
    vpc::DisplayKind kind = vpc::DisplayKind::Text;
    std::uint16_t mode = 0xFFFF;
    int frameW = -1, frameH = -1;
};

Window g_win;

// The shape the frame is shown at: its own, or 4:3 of its width with --aspect.
void ShownSize(int fw, int fh, int *dw, int *dh) {
    *dw = fw;
    *dh = g_win.opt.aspect ? (fw * 3 + 2) / 4 : fh;
}

int WindowScale(int dw, int dh) {
    if (g_win.opt.scale > 0) return g_win.opt.scale;
    SDL_Rect usable;
    int idx = SDL_GetWindowDisplayIndex(g_win.win);
    if (idx < 0 || SDL_GetDisplayUsableBounds(idx, &usable) != 0 || usable.w <= 0 ||
        usable.h <= 0) {
        usable.w = 1024;
        usable.h = 768;
    }
    // The largest whole factor that leaves a margin around the window.
    int s = 1;
    while (s < kMaxScale && dw * (s + 1) * 10 <= usable.w * 9 && dh * (s + 1) * 10 <= usable.h * 9)
        ++s;
    return s;
}

void FollowMode(const vpc::DisplayState &d) {
    bool sizeChanged = g_win.frame.width != g_win.frameW || g_win.frame.height != g_win.frameH;
    if (d.kind == g_win.kind && d.mode == g_win.mode && !sizeChanged) return;
    g_win.kind = d.kind;
    g_win.mode = d.mode;
    char name[64], title[96];
    Render_ModeName(d, name, sizeof name);
    std::snprintf(title, sizeof title, "grapher - %s", name);
    SDL_SetWindowTitle(g_win.win, title);
    if (!sizeChanged) return;
    g_win.frameW = g_win.frame.width;
    g_win.frameH = g_win.frame.height;
    if (!g_win.opt.fullscreen && g_win.frameW > 0 && g_win.frameH > 0) {
        int dw, dh;
        ShownSize(g_win.frameW, g_win.frameH, &dw, &dh);
        int s = WindowScale(dw, dh);
        SDL_SetWindowSize(g_win.win, dw * s, dh * s);
    }
}

bool EnsureFrameTexture(int w, int h) {
    if (g_win.frameTex && g_win.texW == w && g_win.texH == h) return true;
    if (g_win.frameTex) SDL_DestroyTexture(g_win.frameTex);
    g_win.frameTex =
        SDL_CreateTexture(g_win.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    g_win.texW = g_win.frameTex ? w : 0;
    g_win.texH = g_win.frameTex ? h : 0;
    if (g_win.frameTex) SDL_SetTextureScaleMode(g_win.frameTex, SDL_ScaleModeNearest);
    return g_win.frameTex != nullptr;
}

bool EnsureBigTexture(int w, int h) {
    if (g_win.bigTex && g_win.bigW == w && g_win.bigH == h) return true;
    if (g_win.bigTex) SDL_DestroyTexture(g_win.bigTex);
    g_win.bigTex =
        SDL_CreateTexture(g_win.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    g_win.bigW = g_win.bigTex ? w : 0;
    g_win.bigH = g_win.bigTex ? h : 0;
    if (g_win.bigTex) SDL_SetTextureScaleMode(g_win.bigTex, SDL_ScaleModeLinear);
    return g_win.bigTex != nullptr;
}

// Where the frame lands in an output of ow x oh: centred, as large as fits, in whole
// multiples of the frame when it is shown at its own shape and fits at least once.
SDL_Rect FitRect(int ow, int oh, int fw, int fh) {
    int dw, dh;
    ShownSize(fw, fh, &dw, &dh);
    double f = std::fmin(static_cast<double>(ow) / dw, static_cast<double>(oh) / dh);
    if (!g_win.opt.aspect && f >= 1.0) f = std::floor(f);
    SDL_Rect r;
    r.w = static_cast<int>(std::lround(dw * f));
    r.h = static_cast<int>(std::lround(dh * f));
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

}  // namespace

int Win_Open(const HostOptions &opt, std::string *error) {
    Win_Close();
    g_win = Window();
    g_win.opt = opt;
    // With no driver named and no display to talk to, say so before SDL probes its drivers
    // (whose libraries print their own complaints on the way).
    const char *named = std::getenv("SDL_VIDEODRIVER");
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!named || !*named) && (!x11 || !*x11) && (!wayland || !*wayland)) {
        *error = "cannot open a window: no display (DISPLAY is not set)";
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return 0;
    }
    // SDL falls back to drivers that show nothing when no display answers; those count as
    // no display unless asked for by name.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(named && std::strcmp(named, driver) == 0)) {
        SDL_Quit();
        *error = "cannot open a window: no display found";
        return 0;
    }

    vpc::DisplayState d = vpc::Display();
    Render_Display(d, vpc::RomFont8x8(), &g_win.frame);
    int fw = g_win.frame.width > 0 ? g_win.frame.width : kTextCols * kTextCellW;
    int fh = g_win.frame.height > 0 ? g_win.frame.height : kTextRows * kTextCellH;
    int dw, dh;
    ShownSize(fw, fh, &dw, &dh);
    Uint32 flags = SDL_WINDOW_HIDDEN | (opt.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    g_win.win = SDL_CreateWindow("grapher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, dw,
                                 dh, flags);
    if (!g_win.win) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return 0;
    }
    if (!opt.fullscreen) {
        int s = WindowScale(dw, dh);
        SDL_SetWindowSize(g_win.win, dw * s, dh * s);
        SDL_SetWindowPosition(g_win.win, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    g_win.ren = SDL_CreateRenderer(g_win.win, -1, 0);
    if (!g_win.ren) g_win.ren = SDL_CreateRenderer(g_win.win, -1, SDL_RENDERER_SOFTWARE);
    if (!g_win.ren) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        SDL_DestroyWindow(g_win.win);
        g_win.win = nullptr;
        SDL_Quit();
        return 0;
    }
    // The text a key types on the user's layout comes with SDL_TEXTINPUT.
    if (opt.keymap == KeyMap::Host) SDL_StartTextInput(); else SDL_StopTextInput();
    g_win.open = true;
    g_win.frameW = fw;
    g_win.frameH = fh;
    SDL_ShowWindow(g_win.win);
    Win_Present();
    return 1;
}

void Win_Present() {
    if (!g_win.open) return;
    vpc::DisplayState d = vpc::Display();
    int ok = Render_Display(d, vpc::RomFont8x8(), &g_win.frame);
    FollowMode(d);
    SDL_SetRenderDrawColor(g_win.ren, 0, 0, 0, 255);
    SDL_RenderClear(g_win.ren);
    const int fw = g_win.frame.width, fh = g_win.frame.height;
    if (ok && fw > 0 && fh > 0 && EnsureFrameTexture(fw, fh)) {
        SDL_UpdateTexture(g_win.frameTex, nullptr, g_win.frame.rgba.data(), fw * 4);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(g_win.ren, &ow, &oh);
        if (ow > 0 && oh > 0) {
            SDL_Rect dst = FitRect(ow, oh, fw, fh);
            bool whole = dst.w % fw == 0 && dst.h % fh == 0;
            if (!whole && !g_win.bigFailed) {
                int nx = (dst.w + fw - 1) / fw, ny = (dst.h + fh - 1) / fh;
                if (EnsureBigTexture(fw * nx, fh * ny)) {
                    SDL_SetRenderTarget(g_win.ren, g_win.bigTex);
                    SDL_RenderCopy(g_win.ren, g_win.frameTex, nullptr, nullptr);
                    SDL_SetRenderTarget(g_win.ren, nullptr);
                    SDL_RenderCopy(g_win.ren, g_win.bigTex, nullptr, &dst);
                } else {
                    g_win.bigFailed = true;  // no target textures here: plain nearest fit
                    SDL_RenderCopy(g_win.ren, g_win.frameTex, nullptr, &dst);
                }
            } else {
                SDL_RenderCopy(g_win.ren, g_win.frameTex, nullptr, &dst);
            }
        }
    }
    SDL_RenderPresent(g_win.ren);
}

namespace {

// One key event (a press, a release, the text a press typed, or the window losing the
// focus, after which no release would come for what is held) through the user's layout into
// the key queue: true when it queued bytes.  SDL scancodes are HID usages; a held key's
// repeats come as further key-downs, which are the typematic make codes.
bool KeyEvent(const SDL_Event &ev) {
    std::vector<std::uint8_t> bytes;
    switch (ev.type) {
    case SDL_KEYDOWN: Key_LayoutDown(static_cast<int>(ev.key.keysym.scancode), &bytes); break;
    case SDL_KEYUP: Key_LayoutUp(static_cast<int>(ev.key.keysym.scancode), &bytes); break;
    case SDL_TEXTINPUT: Key_LayoutText(ev.text.text, &bytes); break;
    case SDL_WINDOWEVENT: Key_LayoutReleaseAll(&bytes); break;
    default: break;
    }
    Host_QueueKeys(bytes);
    return !bytes.empty();
}

bool IsKeyEvent(const SDL_Event &ev) {
    return ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP || ev.type == SDL_TEXTINPUT ||
           (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
}

// One event: true when it queued key bytes.
bool HandleEvent(const SDL_Event &ev) {
    if (ev.type == SDL_QUIT) Host_Exit(0);  // through the exit path: the exit handler runs
    if (!IsKeyEvent(ev)) return false;
    return KeyEvent(ev);
}

// The text of a press follows its key-down in the same batch of events: once the batch is
// read, a press still waiting for one typed nothing.
bool SettleKeys() {
    std::vector<std::uint8_t> bytes;
    Key_LayoutSettle(&bytes);
    Host_QueueKeys(bytes);
    return !bytes.empty();
}

}  // namespace

void Win_PumpEvents() {
    if (!g_win.open) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(ev);
    SettleKeys();
}

bool Win_WaitKey() {
    if (!g_win.open) return false;
    if (KeyQ_Pending() > 0 && Host_FlushKeys() > 0) return true;  // keys of earlier frames
    SDL_Event ev;
    for (;;) {
        if (SDL_WaitEvent(&ev) == 0) return false;
        bool queued = HandleEvent(ev);
        while (SDL_PollEvent(&ev)) queued = HandleEvent(ev) || queued;
        queued = SettleKeys() || queued;
        // The BIOS keeps its own buffer in order and sweeps nothing: it takes all at once.
        if (queued && Host_FlushKeys() > 0) return true;
    }
}

void Win_Abandon() {
    g_win.open = false;
    g_win.bigTex = g_win.frameTex = nullptr;
    g_win.ren = nullptr;
    g_win.win = nullptr;
}

void Win_Close() {
    if (g_win.bigTex) SDL_DestroyTexture(g_win.bigTex);
    if (g_win.frameTex) SDL_DestroyTexture(g_win.frameTex);
    if (g_win.ren) SDL_DestroyRenderer(g_win.ren);
    if (g_win.win) SDL_DestroyWindow(g_win.win);
    bool wasOpen = g_win.open;
    g_win.bigTex = g_win.frameTex = nullptr;
    g_win.ren = nullptr;
    g_win.win = nullptr;
    g_win.open = false;
    if (wasOpen) SDL_Quit();
}

}  // namespace host
