// window.cpp -- the SDL2 window: the rendered display, scaled crisp, and keys as scan codes.
//
// The window is sized for each mode at the largest whole factor that fits the desktop (or the
// one asked for, if smaller), first centred, afterwards kept around its centre; in full
// screen, and in a window the user has resized, the frame is letterboxed at the largest
// whole factor that fits.
//
// The frame goes into a streaming texture of its own size.  When the window's area is a
// whole multiple of it, that texture is copied with nearest-neighbour sampling and nothing
// else; otherwise (4:3 aspect, full screen) it is first blown up by whole numbers per axis
// into a target texture, nearest-neighbour, and only that large picture is filtered down to
// the final fit, so pixels stay sharp and the filter touches just the seams between them.

#include "host/sdl/window.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/altenter.h"
#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/render.h"
#include "host/winfit.h"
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
    RenderSeen seen;  // the picture now on the screen
    // What the title and the window size were made for.
    vpc::DisplayKind kind = vpc::DisplayKind::Text;
    std::uint16_t mode = 0xFFFF;
    int frameW = -1, frameH = -1;
    // Where the window stands on the desktop.
    bool fullscreen = false;  // now, whether by --fullscreen or by Alt+Enter
    WinBorders borders;       // the window manager's frame as last fitted with
    bool placed = false;      // a windowed place exists (not so when started full screen)
    int centreX = 0, centreY = 0;  // the windowed frame's centre, kept across full screen
    bool scaleNoted = false;  // the one line on a reduced --scale has been written
    // Alt+Enter, in front of the key path.
    AltEnterState altEnter;
    SDL_Event heldAlt;        // the Alt press held back, replayed when it is let through
    bool replaying = false;
};

Window g_win;

// The shape the frame is shown at: its own, or 4:3 of its width with --aspect.
void ShownSize(int fw, int fh, int *dw, int *dh) {
    *dw = fw;
    *dh = g_win.opt.aspect ? (fw * 3 + 2) / 4 : fh;
}

// The usable area of the display the window is on (of the first display before there is a
// window), or a modest desktop when SDL cannot tell.
WinRect UsableArea() {
    SDL_Rect r;
    int idx = g_win.win ? SDL_GetWindowDisplayIndex(g_win.win) : 0;
    WinRect u;
    if (idx >= 0 && SDL_GetDisplayUsableBounds(idx, &r) == 0 && r.w > 0 && r.h > 0) {
        u.x = r.x;
        u.y = r.y;
        u.w = r.w;
        u.h = r.h;
    } else {
        u.w = 1024;
        u.h = 768;
    }
    return u;
}

int WindowScale(int dw, int dh, const WinRect &usable) {
    int s = WinFit_Scale(dw, dh, g_win.opt.scale, usable, g_win.borders);
    if (g_win.opt.scale > 0 && s < g_win.opt.scale && !g_win.scaleNoted) {
        g_win.scaleNoted = true;
        std::fprintf(stderr,
                     "grapher: --scale %d does not fit the %dx%d screen for a %dx%d frame; "
                     "using %d\n",
                     g_win.opt.scale, usable.w, usable.h, dw, dh, s);
    }
    return s;
}

// The centre of the window's frame as it stands now.
void CurrentCentre(int *cx, int *cy) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(g_win.win, &x, &y);
    SDL_GetWindowSize(g_win.win, &w, &h);
    WinFit_Centre(x, y, w, h, g_win.borders, cx, cy);
}

// Sizes the window for the frame and places it: around the given centre, or in the middle
// of the desktop when centre is null or there was no windowed place yet.
void FitWindow(const int *centre) {
    if (g_win.fullscreen || g_win.frameW <= 0 || g_win.frameH <= 0) return;
    int dw, dh;
    ShownSize(g_win.frameW, g_win.frameH, &dw, &dh);
    WinRect usable = UsableArea();
    int s = WindowScale(dw, dh, usable);
    int cx = usable.x + usable.w / 2, cy = usable.y + usable.h / 2;
    if (centre && g_win.placed) {
        cx = centre[0];
        cy = centre[1];
    }
    int x, y;
    WinFit_Place(cx, cy, dw * s, dh * s, usable, g_win.borders, &x, &y);
    SDL_SetWindowSize(g_win.win, dw * s, dh * s);
    SDL_SetWindowPosition(g_win.win, x, y);
    WinFit_Centre(x, y, dw * s, dh * s, g_win.borders, &g_win.centreX, &g_win.centreY);
    g_win.placed = true;
}

// A size change keeps the window where the user has it.
void RefitAroundCurrentCentre() {
    int c[2];
    CurrentCentre(&c[0], &c[1]);
    FitWindow(c);
}

// The window manager tells its frame's size only after the window is mapped: fit again
// with it, so the frame too stays on the desktop.
void FollowBorders() {
    if (g_win.fullscreen) return;
    WinBorders b;
    if (SDL_GetWindowBordersSize(g_win.win, &b.top, &b.left, &b.bottom, &b.right) != 0) return;
    if (b.top == g_win.borders.top && b.left == g_win.borders.left &&
        b.bottom == g_win.borders.bottom && b.right == g_win.borders.right)
        return;
    bool first = g_win.borders.top == 0 && g_win.borders.left == 0 &&
                 g_win.borders.bottom == 0 && g_win.borders.right == 0;
    g_win.borders = b;
    // The first frame arrives just after mapping, before anyone could move the window: the
    // window was centred without it, so it is centred again with it.
    if (first)
        FitWindow(nullptr);
    else
        RefitAroundCurrentCentre();
}

void ToggleFullscreen() {
    if (!g_win.fullscreen) {
        CurrentCentre(&g_win.centreX, &g_win.centreY);
        // Without a window manager nobody resizes the window for full screen, so it is
        // made the desktop's size first; a window manager does the rest.
        SDL_Rect desk;
        int idx = SDL_GetWindowDisplayIndex(g_win.win);
        if (idx >= 0 && SDL_GetDisplayBounds(idx, &desk) == 0 && desk.w > 0 && desk.h > 0) {
            SDL_SetWindowSize(g_win.win, desk.w, desk.h);
            SDL_SetWindowPosition(g_win.win, desk.x, desk.y);
        }
        if (SDL_SetWindowFullscreen(g_win.win, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
            g_win.fullscreen = true;
            return;
        }
    } else {
        if (SDL_SetWindowFullscreen(g_win.win, 0) != 0) return;
        g_win.fullscreen = false;
    }
    int c[2] = {g_win.centreX, g_win.centreY};
    FitWindow(c);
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
    if (!g_win.fullscreen) RefitAroundCurrentCentre();
}

// Keeps *tex a w x h RGBA texture of the given access and scale mode, made again only when
// the size changes; *texW and *texH record the size it has (0 x 0 when there is none).
bool EnsureTexture(SDL_Texture **tex, int *texW, int *texH, int w, int h, int access,
                   SDL_ScaleMode scale) {
    if (*tex && *texW == w && *texH == h) return true;
    if (*tex) SDL_DestroyTexture(*tex);
    *tex = SDL_CreateTexture(g_win.ren, SDL_PIXELFORMAT_RGBA32, access, w, h);
    *texW = *tex ? w : 0;
    *texH = *tex ? h : 0;
    if (*tex) SDL_SetTextureScaleMode(*tex, scale);
    return *tex != nullptr;
}

bool EnsureFrameTexture(int w, int h) {
    return EnsureTexture(&g_win.frameTex, &g_win.texW, &g_win.texH, w, h,
                         SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest);
}

bool EnsureBigTexture(int w, int h) {
    return EnsureTexture(&g_win.bigTex, &g_win.bigW, &g_win.bigH, w, h, SDL_TEXTUREACCESS_TARGET,
                         SDL_ScaleModeLinear);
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
    // The host turns SIGINT, SIGTERM and SIGHUP into a close of the window itself; SDL's own
    // handlers would take the first two and leave SIGHUP out.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    g_win.frameW = fw;
    g_win.frameH = fh;
    // Full screen is made at once at the desktop's size and place: without a window manager
    // nobody else would make it so, and SDL would draw a desktop's picture into a window of
    // the frame's size.  A window is made at its fitted size and place, hidden until it has
    // a renderer.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = dw, h = dh;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    SDL_Rect desk;
    if (opt.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        g_win.fullscreen = true;
        if (SDL_GetDisplayBounds(0, &desk) == 0 && desk.w > 0 && desk.h > 0) {
            x = desk.x;
            y = desk.y;
            w = desk.w;
            h = desk.h;
        }
    } else {
        flags |= SDL_WINDOW_HIDDEN;
        WinRect usable = UsableArea();
        int s = WindowScale(dw, dh, usable);
        w = dw * s;
        h = dh * s;
        WinFit_Place(usable.x + usable.w / 2, usable.y + usable.h / 2, w, h, usable,
                     g_win.borders, &x, &y);
        WinFit_Centre(x, y, w, h, g_win.borders, &g_win.centreX, &g_win.centreY);
        g_win.placed = true;
    }
    g_win.win = SDL_CreateWindow("grapher", x, y, w, h, flags);
    if (!g_win.win) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return 0;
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
    SDL_ShowWindow(g_win.win);
    Win_Present();
    return 1;
}

void Win_Present() {
    if (!g_win.open) return;
    vpc::DisplayState d = vpc::Display();
    // The picture on the screen is this one already: an idle plot costs no drawing.
    if (!Host_Spin() && !Render_Changed(d, &g_win.seen)) return;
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
            int dw, dh;
            ShownSize(fw, fh, &dw, &dh);
            WinRect box = WinFit_Letterbox(ow, oh, dw, dh);
            SDL_Rect dst = {box.x, box.y, box.w, box.h};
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

bool HandleEvent(const SDL_Event &ev);

// Alt+Enter is the window's: the filter decides what of this event, and of an Alt press it
// held back, goes on to the key path.  false when the event stops here.
bool PassAltEnter(const SDL_Event &ev) {
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        AltEnter_Reset(&g_win.altEnter);
        return true;
    }
    if (g_win.replaying || (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP)) return true;
    AltEnterKey key;
    key.usage = static_cast<int>(ev.key.keysym.scancode);
    key.down = ev.type == SDL_KEYDOWN;
    key.repeat = ev.key.repeat != 0;
    AltEnterStep step = AltEnter_Feed(&g_win.altEnter, key);
    if (step.hold) g_win.heldAlt = ev;
    if (step.sendHeldAlt) {
        g_win.replaying = true;
        HandleEvent(g_win.heldAlt);
        g_win.replaying = false;
    }
    if (step.toggle) ToggleFullscreen();
    return step.pass;
}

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
    if (ev.type == SDL_WINDOWEVENT) g_win.seen.valid = false;  // resized or exposed: draw again
    if (ev.type == SDL_QUIT) Host_Exit(0);  // through the exit path: the exit handler runs
    if (!PassAltEnter(ev)) return false;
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
    FollowBorders();
}

bool Win_WaitKey() {
    if (!g_win.open) return false;
    if (KeyQ_Pending() > 0 && Host_FlushKeys() > 0) return true;  // keys of earlier frames
    SDL_Event ev;
    for (;;) {
        // Woken now and then, so that a stop asked for by a signal is seen while no key comes.
        if (SDL_WaitEventTimeout(&ev, 100) == 0) {
            vpc::PollStop();
            continue;
        }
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
