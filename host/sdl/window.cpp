// window.cpp -- the SDL2 window: the rendered display, scaled crisp, and keys as scan codes.
//
// The window is sized for each mode at the largest whole factor that fits the desktop (or the
// one asked for, if smaller), or shrunk to fit where not even x1 does; first centred,
// afterwards kept around its centre; in full screen, and in a window the user has resized,
// the frame is letterboxed at the largest whole factor that fits.  It stays hidden through
// the start-up text screen (a second at most), so it appears once, at the size and place of
// the first graphics frame.
//
// The frame goes into a streaming texture of its own size.  When the window's area is a
// whole multiple of it, that texture is copied with nearest-neighbour sampling and nothing
// else; otherwise (4:3 aspect, full screen) it is first blown up by whole numbers per axis
// into a target texture, nearest-neighbour, and only that large picture is filtered down to
// the final fit, so pixels stay sharp and the filter touches just the seams between them.
// Below x1 the frame is sampled nearest-neighbour straight down.  SDL's GPU renderer is used
// only where the display has a GPU to draw with; elsewhere (Xvfb, a remote X server, where GL
// is Mesa's software rasteriser with a thread per core) SDL's software renderer shows the
// picture, which costs a cursor blink next to nothing.

#include "host/sdl/window.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/altenter.h"
#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/render.h"
#include "host/winfit.h"
#include "pc/machine.h"

// Last: the X11 headers that SDL_syswm.h brings define macros (None, Status, ...) that the
// project's headers may use as names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace host {

namespace {

// The start-up text screen is not shown longer than this before the window appears anyway.
constexpr Uint32 kHiddenTextMs = 1000;
// Modes whose --scale warning has been given; more modes than this are warned again.
constexpr int kNotedModes = 16;

struct NotedSize {
    int w = 0, h = 0;
};

struct WinState {
    bool open = false;
    HostOptions opt;
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *frameTex = nullptr;  // the frame at its own size
    int texW = 0, texH = 0;
    SDL_Texture *bigTex = nullptr;  // the whole-number blow-up for non-integer fits
    int bigW = 0, bigH = 0;
    bool bigFailed = false;
    RenderFrame frame;
    RenderSeen seen;  // the picture now on the screen
    // Shown only from the first graphics frame (or a second after opening).
    bool shown = false;
    Uint32 openedAt = 0;
    // What the title and the window size were made for.
    vpc::DisplayKind kind = vpc::DisplayKind::Text;
    std::uint16_t mode = 0xFFFF;
    int frameW = -1, frameH = -1;
    // Where the window stands on the desktop.
    bool fullscreen = false;       // now, whether by --fullscreen or by Alt+Enter
    WinBorders borders;            // the window manager's frame as last fitted with
    bool placed = false;           // a windowed place exists (not so when started full screen)
    int centreX = 0, centreY = 0;  // the windowed frame's centre, kept across full screen
    NotedSize noted[kNotedModes];  // frames whose --scale warning has been given
    int nNoted = 0;
    // Alt+Enter, in front of the key path.
    AltEnterState altEnter;
    SDL_Event heldAlt;  // the Alt press held back, replayed when it is let through
    bool replaying = false;
    // The X server's time of the last key press, for the key-down SDL makes of it: SDL's own
    // timestamps say when events were read, a frame late at times, not when keys went down.
    std::uint32_t xKeyTime = 0;
    bool xKeyTimed = false;
    // Set when the window or the display went away under the program: what to say.
    const char *gone = nullptr;
};

WinState g_win;

// ---- the X server behind SDL ------------------------------------------------------------
// What SDL does not tell: the keyboard's repeat delay and the server's time of each key
// press, whether the server draws with a GPU, the window manager's frame before the window
// is mapped, and the errors of a window destroyed by someone else.  SDL links Xlib, so its
// functions are looked up in the copy already loaded; nothing more is linked or loaded.

struct XLib {
    Display *dpy = nullptr;
    ::Window win = 0;
    Bool (*queryExtension)(Display *, const char *, int *, int *, int *) = nullptr;
    Bool (*autoRepeatRate)(Display *, unsigned int, unsigned int *, unsigned int *) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
    Atom (*internAtom)(Display *, const char *, Bool) = nullptr;
    int (*getWindowProperty)(Display *, ::Window, Atom, long, long, Bool, Atom, Atom *, int *,
                             unsigned long *, unsigned long *, unsigned char **) = nullptr;
    int (*xfree)(void *) = nullptr;
    Status (*sendEvent)(Display *, ::Window, Bool, long, XEvent *) = nullptr;
    int (*flush)(Display *) = nullptr;
    XErrorHandler sdlHandler = nullptr;  // SDL's own, for every other error
};

XLib g_x;

constexpr unsigned kXkbUseCoreKbd = 0x0100;
constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;

const char *kGoneDestroyed = "the window was destroyed by another program";

// The display the window tried or is on, for messages.
std::string DisplayName() {
    const char *d = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    std::string s;
    if (d && *d) s = std::string("DISPLAY=") + d;
    if (w && *w) s += (s.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + w;
    return s;
}

// The window's X11 display and window, when it has them.
bool WindowX11(Display **dpy, ::Window *win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_win.win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *dpy = info.info.x11.display;
    *win = info.info.x11.window;
    return true;
}

template <class F>
bool Symbol(void *lib, const char *name, F *fn) {
    *fn = reinterpret_cast<F>(dlsym(lib, name));
    return *fn != nullptr;
}

void OpenXLib() {
    g_x = XLib();
    Display *dpy = nullptr;
    ::Window win = 0;
    if (!WindowX11(&dpy, &win)) return;
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return;
    XLib x;
    if (!Symbol(lib, "XQueryExtension", &x.queryExtension) ||
        !Symbol(lib, "XkbGetAutoRepeatRate", &x.autoRepeatRate) ||
        !Symbol(lib, "XSetErrorHandler", &x.setErrorHandler) ||
        !Symbol(lib, "XSetIOErrorHandler", &x.setIOErrorHandler) ||
        !Symbol(lib, "XInternAtom", &x.internAtom) ||
        !Symbol(lib, "XGetWindowProperty", &x.getWindowProperty) ||
        !Symbol(lib, "XFree", &x.xfree) || !Symbol(lib, "XSendEvent", &x.sendEvent) ||
        !Symbol(lib, "XFlush", &x.flush))
        return;
    x.dpy = dpy;
    x.win = win;
    g_x = x;
}

// A request to the window after someone destroyed it fails; that is the destruction seen
// early (its DestroyNotify may still be on its way), not a fault to stop on.  Every other
// error goes to SDL's handler as before.
int OnXError(Display *dpy, XErrorEvent *e) {
    const bool ours =
        e->resourceid == g_x.win && (e->error_code == kBadWindow || e->error_code == kBadDrawable);
    if (g_win.gone || ours) {
        if (!g_win.gone) g_win.gone = kGoneDestroyed;
        return 0;
    }
    return g_x.sdlHandler ? g_x.sdlHandler(dpy, e) : 0;
}

// The connection to the display is lost: Xlib cannot go on, so the program ends here, through
// its exit path (nothing on the way out talks to the display).
int OnXIOError(Display *) {
    const std::string name = DisplayName();
    std::fprintf(stderr, "grapher: lost the connection to the display%s%s%s\n",
                 name.empty() ? "" : " (", name.c_str(), name.empty() ? "" : ")");
    g_win.gone = "the display connection was lost";
    Win_Abandon();
    Host_Exit(1);
}

// The server's auto-repeat delay for the repeat rule (the default where it cannot be read),
// and the handlers that turn a window destroyed from outside into one line.
void HookXLib() {
    unsigned delay = 0, interval = 0;
    if (g_x.dpy && g_x.autoRepeatRate(g_x.dpy, kXkbUseCoreKbd, &delay, &interval)) {
        KeyQ_SetRepeatDelay(delay);
    } else {
        KeyQ_SetRepeatDelay(0);
    }
    if (!g_x.dpy) return;
    g_x.sdlHandler = g_x.setErrorHandler(OnXError);
    g_x.setIOErrorHandler(OnXIOError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // to see the window's DestroyNotify
}

// Whether the window manager offers to tell its frame before the window is mapped (EWMH's
// _NET_REQUEST_FRAME_EXTENTS in the root's _NET_SUPPORTED).
bool WmTellsFrameEarly(Atom request) {
    const Atom supported = g_x.internAtom(g_x.dpy, "_NET_SUPPORTED", True);
    if (supported == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (g_x.getWindowProperty(g_x.dpy, DefaultRootWindow(g_x.dpy), supported, 0, 4096, False,
                              XA_ATOM, &type, &format, &n, &after, &data) != Success)
        return false;
    bool offered = false;
    if (data && type == XA_ATOM && format == 32) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < n && !offered; ++i) offered = atoms[i] == request;
    }
    if (data) g_x.xfree(data);
    return offered;
}

// A window manager puts the window's frame where the window asked to be, so a window placed
// without knowing the frame first appears off-centre by it.  The frame is asked for before
// the window is mapped; SDL reads the answer (_NET_FRAME_EXTENTS) with its events, awaited for
// a tenth of a second at most, and not at all where the window manager does not offer it.
void LearnBordersBeforeMapping() {
    if (!g_x.dpy) return;
    const Atom request = g_x.internAtom(g_x.dpy, "_NET_REQUEST_FRAME_EXTENTS", True);
    if (request == None || !WmTellsFrameEarly(request)) return;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = g_x.win;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    g_x.sendEvent(g_x.dpy, DefaultRootWindow(g_x.dpy), False,
                  SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    g_x.flush(g_x.dpy);
    const Uint32 start = SDL_GetTicks();
    do {
        SDL_PumpEvents();
        WinBorders b;
        if (SDL_GetWindowBordersSize(g_win.win, &b.top, &b.left, &b.bottom, &b.right) == 0 &&
            (b.top || b.left || b.bottom || b.right)) {
            g_win.borders = b;
            return;
        }
        SDL_Delay(2);
    } while (SDL_GetTicks() - start < 100);
}

// SDL's renderers: its GPU one where the display has a GPU (an X server with direct
// rendering, DRI3 or DRI2; a Wayland compositor) or the user named a renderer, else the
// software one.  A GL renderer on Mesa's software rasteriser wakes a thread per core for each
// picture; the software renderer draws a 320 x 200 frame in a fraction of that.
bool GpuRenderer() {
    const char *named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (named && *named) return true;
    const char *soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (soft && *soft && std::strcmp(soft, "0") != 0) return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;
    if (!g_x.dpy) return false;
    int op = 0, ev = 0, err = 0;
    return g_x.queryExtension(g_x.dpy, "DRI3", &op, &ev, &err) ||
           g_x.queryExtension(g_x.dpy, "DRI2", &op, &ev, &err);
}

// ---- size and place ------------------------------------------------------------------------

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

// A --scale that a mode's window cannot have is said once for that mode, with the factor
// the window gets instead.
void NoteScale(int dw, int dh, const WinRect &usable, int factor, int w) {
    if (g_win.opt.scale <= 0 || (factor > 0 && factor >= g_win.opt.scale)) return;
    for (int i = 0; i < g_win.nNoted; ++i)
        if (g_win.noted[i].w == dw && g_win.noted[i].h == dh) return;
    if (g_win.nNoted < kNotedModes) {
        g_win.noted[g_win.nNoted].w = dw;
        g_win.noted[g_win.nNoted].h = dh;
        ++g_win.nNoted;
    }
    char using_[32];
    if (factor > 0)
        std::snprintf(using_, sizeof using_, "%d", factor);
    else
        std::snprintf(using_, sizeof using_, "%.2f (scaled down to fit)",
                      static_cast<double>(w) / dw);
    std::fprintf(stderr,
                 "grapher: --scale %d does not fit the %dx%d screen for a %dx%d frame; using %s\n",
                 g_win.opt.scale, usable.w, usable.h, dw, dh, using_);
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
    int w = dw, h = dh;
    const int factor = WinFit_Size(dw, dh, g_win.opt.scale, usable, g_win.borders, &w, &h);
    NoteScale(dw, dh, usable, factor, w);
    int cx = usable.x + usable.w / 2, cy = usable.y + usable.h / 2;
    if (centre && g_win.placed) {
        cx = centre[0];
        cy = centre[1];
    }
    int x, y;
    WinFit_Place(cx, cy, w, h, usable, g_win.borders, &x, &y);
    SDL_SetWindowSize(g_win.win, w, h);
    SDL_SetWindowPosition(g_win.win, x, y);
    WinFit_Centre(x, y, w, h, g_win.borders, &g_win.centreX, &g_win.centreY);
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
    if (g_win.fullscreen || !g_win.shown) return;
    WinBorders b;
    if (SDL_GetWindowBordersSize(g_win.win, &b.top, &b.left, &b.bottom, &b.right) != 0) return;
    if (b.top == g_win.borders.top && b.left == g_win.borders.left &&
        b.bottom == g_win.borders.bottom && b.right == g_win.borders.right)
        return;
    bool first = g_win.borders.top == 0 && g_win.borders.left == 0 && g_win.borders.bottom == 0 &&
                 g_win.borders.right == 0;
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
    char title[96];
    Render_WindowTitle(d, title, sizeof title);
    SDL_SetWindowTitle(g_win.win, title);
    if (!sizeChanged) return;
    g_win.frameW = g_win.frame.width;
    g_win.frameH = g_win.frame.height;
    if (!g_win.fullscreen && g_win.shown) RefitAroundCurrentCentre();
}

// The window appears with the first graphics frame, already at its size and place, or with
// the text screen once that has been up for a second (a program that stays in text mode).
bool ShowDue(const vpc::DisplayState &d) {
    return d.kind != vpc::DisplayKind::Text || SDL_GetTicks() - g_win.openedAt >= kHiddenTextMs;
}

void Show() {
    if (!g_win.fullscreen) {
        LearnBordersBeforeMapping();
        FitWindow(nullptr);
    }
    SDL_ShowWindow(g_win.win);
    g_win.shown = true;
}

// ---- drawing --------------------------------------------------------------------------------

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

// The frame texture into dst of the output: straight when dst is whole multiples of it or
// smaller than the frame's shown shape, else through the whole-number blow-up.
void CopyFrame(const SDL_Rect &dst, int fw, int fh, int dw) {
    const bool whole = dst.w % fw == 0 && dst.h % fh == 0;
    if (whole || dst.w < dw || g_win.bigFailed) {
        SDL_RenderCopy(g_win.ren, g_win.frameTex, nullptr, &dst);
        return;
    }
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
}

// Once the window or the display has gone: one line, and the program ends through its exit
// path as when the window is closed.
void EndIfGone() {
    if (!g_win.gone) return;
    std::fprintf(stderr, "grapher: %s\n", g_win.gone);
    Win_Abandon();
    Host_Exit(0);
}

}  // namespace

void Win_Present() {
    if (!g_win.open) return;
    EndIfGone();
    vpc::DisplayState d = vpc::Display();
    if (!g_win.shown && !ShowDue(d)) return;
    // The picture on the screen is this one already: an idle plot costs no drawing.
    if (g_win.shown && !Host_Spin() && !Render_Changed(d, &g_win.seen)) return;
    int ok = Render_Display(d, vpc::RomFont8x8(), &g_win.frame);
    FollowMode(d);
    if (!g_win.shown) {
        Show();
        Render_Changed(d, &g_win.seen);
    }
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
            CopyFrame(dst, fw, fh, dw);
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

// What SDL passes on of the X server's own events: the time of each key press, and the
// server's word that the window is gone (xdotool windowclose, a client that kills it; the
// requests that failed on the way may have said so already).
void WatchX11(const SDL_Event &ev) {
    const SDL_SysWMmsg *m = ev.syswm.msg;
    if (!m || m->subsystem != SDL_SYSWM_X11) return;
    const XEvent &x = m->msg.x11.event;
    if (x.type == KeyPress) {
        g_win.xKeyTime = static_cast<std::uint32_t>(x.xkey.time);
        g_win.xKeyTimed = true;
    }
    if (x.type == DestroyNotify && x.xdestroywindow.window == g_x.win && !g_win.gone)
        g_win.gone = kGoneDestroyed;
}

// One event: true when it queued key bytes.
bool HandleEvent(const SDL_Event &ev) {
    if (ev.type == SDL_SYSWMEVENT) {
        WatchX11(ev);
        return false;
    }
    if (ev.type == SDL_WINDOWEVENT) g_win.seen.valid = false;  // resized or exposed: draw again
    if (ev.type == SDL_QUIT) Host_Exit(0);  // through the exit path: the exit handler runs
    if (!PassAltEnter(ev)) return false;
    if (!IsKeyEvent(ev)) return false;
    return KeyEvent(ev);
}

// An event as it came from SDL: a key-down that SDL made of a release and a press of the same
// key (see KeyQ_ClassifyDown) goes on as that release and a fresh press.  On X11 the presses
// are timed by the server; a key-down it sent no press for (one an input method filtered)
// cannot be timed on that clock and goes on as SDL flagged it.
bool Dispatch(const SDL_Event &ev) {
    if (ev.type != SDL_KEYDOWN) return HandleEvent(ev);
    std::uint32_t ms = ev.key.timestamp;
    if (g_x.dpy) {
        const bool timed = g_win.xKeyTimed;
        g_win.xKeyTimed = false;
        if (!timed) return HandleEvent(ev);
        ms = g_win.xKeyTime;
    }
    const int usage = static_cast<int>(ev.key.keysym.scancode);
    if (KeyQ_ClassifyDown(usage, ev.key.repeat != 0, ms) != KeyDown::ReleaseAndPress)
        return HandleEvent(ev);
    SDL_Event up = ev, down = ev;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    up.key.repeat = 0;
    down.key.repeat = 0;
    const bool released = HandleEvent(up);
    return HandleEvent(down) || released;
}

// The text of a press follows its key-down in the same batch of events: once the batch is
// read, a press still waiting for one typed nothing.
bool SettleKeys() {
    std::vector<std::uint8_t> bytes;
    Key_LayoutSettle(&bytes);
    Host_QueueKeys(bytes);
    return !bytes.empty();
}

// Tries SDL's video drivers for the displays the environment names, X11 first as SDL does.
// Wayland only where its library can find the display: without XDG_RUNTIME_DIR a relative
// WAYLAND_DISPLAY cannot be reached, and the library would only complain on stderr.  A
// driver named in SDL_VIDEODRIVER is SDL's own business.
bool InitVideo(std::string *error) {
    const char *named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        const std::string where = DisplayName();
        *error = std::string("cannot open a window: ") + SDL_GetError() +
                 " (SDL_VIDEODRIVER=" + named + (where.empty() ? "" : ", ") + where + ")";
        return false;
    }
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        *error = "cannot open a window: no display (DISPLAY is not set)";
        return false;
    }
    const bool waylandReachable =
        wayland && *wayland && (wayland[0] == '/' || (runtime && *runtime));
    if (x11 && *x11) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        SDL_Quit();
    }
    if (waylandReachable) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        SDL_Quit();
    }
    *error = "cannot open a window: no display answers at " + DisplayName();
    return false;
}

}  // namespace

int Win_Open(const HostOptions &opt, std::string *error) {
    Win_Close();
    g_win = WinState();
    g_win.opt = opt;
    // The host turns SIGINT, SIGTERM and SIGHUP into a close of the window itself; SDL's own
    // handlers would take the first two and leave SIGHUP out.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!InitVideo(error)) return 0;
    // SDL falls back to drivers that show nothing when no display answers; those count as
    // no display unless asked for by name.
    const char *named = std::getenv("SDL_VIDEODRIVER");
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(named && std::strcmp(named, driver) == 0)) {
        SDL_Quit();
        *error = "cannot open a window: no display found at " + DisplayName();
        return 0;
    }

    vpc::DisplayState d = vpc::Display();
    Render_Display(d, vpc::RomFont8x8(), &g_win.frame);
    int fw = g_win.frame.width > 0 ? g_win.frame.width : kTextCols * kTextCellW;
    int fh = g_win.frame.height > 0 ? g_win.frame.height : kTextRows * kTextCellH;
    g_win.frameW = fw;
    g_win.frameH = fh;
    // The window is made hidden, and shown only at its first graphics frame (Win_Present),
    // fitted then.  Full screen is made at once at the desktop's size and place: without a
    // window manager nobody else would make it so, and SDL would draw a desktop's picture
    // into a window of the frame's size.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = fw, h = fh;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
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
    }
    g_win.win = SDL_CreateWindow("grapher", x, y, w, h, flags);
    if (!g_win.win) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return 0;
    }
    OpenXLib();
    g_win.ren = GpuRenderer() ? SDL_CreateRenderer(g_win.win, -1, 0) : nullptr;
    if (!g_win.ren) {
        // SDL's software renderer draws into the window's surface, which SDL would back with
        // a GL texture again: the surface is the X server's own shared-memory image instead.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        g_win.ren = SDL_CreateRenderer(g_win.win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!g_win.ren) {
        *error = std::string("cannot draw in the window: ") + SDL_GetError();
        SDL_DestroyWindow(g_win.win);
        g_win.win = nullptr;
        SDL_Quit();
        return 0;
    }
    // A GL renderer may have made the window again, under a new id.
    Display *dpy = nullptr;
    if (g_x.dpy) WindowX11(&dpy, &g_x.win);
    HookXLib();
    // The text a key types on the user's layout comes with SDL_TEXTINPUT.
    if (opt.keymap == KeyMap::Host)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    g_win.open = true;
    g_win.openedAt = SDL_GetTicks();
    Win_Present();
    return 1;
}

void Win_PumpEvents() {
    if (!g_win.open) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) Dispatch(ev);
    SettleKeys();
    FollowBorders();
    EndIfGone();
}

bool Win_WaitKey() {
    if (!g_win.open) return false;
    if (KeyQ_Pending() > 0 && Host_FlushKeys() > 0) return true;  // keys of earlier frames
    SDL_Event ev;
    for (;;) {
        // Woken now and then, so that a stop asked for by a signal is seen while no key comes,
        // and a window still hidden through the text screen appears.
        if (SDL_WaitEventTimeout(&ev, 100) == 0) {
            vpc::PollStop();
            EndIfGone();
            if (!g_win.shown) Win_Present();
            continue;
        }
        bool queued = Dispatch(ev);
        while (SDL_PollEvent(&ev)) queued = Dispatch(ev) || queued;
        queued = SettleKeys() || queued;
        EndIfGone();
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
