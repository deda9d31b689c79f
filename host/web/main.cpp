// main.cpp -- grapher in a web page: the machine on the real clock, its display in the page's
// canvas, the page's keys as scan codes, and a yield to the browser at every presented frame.
//
// The program's frame loop never returns, so the page gets its turn inside the frame hook:
// ASYNCIFY unwinds the wasm stack there and resumes it on the next animation frame, which is
// also when the key events that came meanwhile have been queued for the keyboard controller.
// Built only by emscripten (host/web/CMakeLists.txt); the page's side is shell.html.

#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <string>

#include "app/main.h"
#include "host/headless/keyscript.h"
#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keyrecord.h"
#include "host/keytable.h"
#include "host/render.h"
#include "host/web/webfront.h"
#include "pc/machine.h"
#include "ui/console.h"

// ---- the page's side: functions of grapherPage in shell.html, looked up at every call ------
// The bodies are JavaScript, which the C++ formatter misreads (it splits `===`).
// clang-format off

// The frame as RGBA at its own size, the canvas's size (the frame, or a whole-number
// blow-up of it), the size it is shown at in device pixels, and the part of the frame that
// changed since the canvas last had it.
EM_JS(void, web_show_frame,
      (const std::uint8_t *rgba, int fw, int fh, int bw, int bh, int cw, int ch, int exact, int dx,
       int dy, int dw, int dh),
      {
          grapherPage.showFrame(HEAPU8.subarray(rgba, rgba + fw * fh * 4), fw, fh, bw, bh, cw, ch,
                                exact != 0, dx, dy, dw, dh);
      });
EM_JS(int, web_area_width, (), { return grapherPage.areaWidth(); });
EM_JS(int, web_area_height, (), { return grapherPage.areaHeight(); });
EM_JS(int, web_aspect, (), { return grapherPage.aspect() ? 1 : 0; });
EM_JS(void, web_set_mode, (const char *name), { grapherPage.setMode(UTF8ToString(name)); });
// The BMP's bytes are copied out of the heap: the download outlives this frame.
EM_JS(void, web_offer_shot, (const char *name, const std::uint8_t *bytes, int n), {
    grapherPage.offerShot(UTF8ToString(name), HEAPU8.slice(bytes, bytes + n));
});
// When the run folder last changed (a file made, renamed or removed), in the file system's
// milliseconds: the screenshots are looked for only then.  The folder's node is looked up
// once per run (each run has a file system of its own); the program never removes it.
EM_JS(double, web_run_folder_stamp, (const char *dir), {
    if (!Module.grapherRunFolder) Module.grapherRunFolder = FS.lookupPath(UTF8ToString(dir)).node;
    return Module.grapherRunFolder.timestamp;
});
// A line for the page's status, kept there beside the mode's name (a share link that typed
// nothing says why); a page without that keeps it in its output only.
EM_JS(void, web_say, (const char *text), {
    if (grapherPage.say) grapherPage.say(UTF8ToString(text));
});
// The key script of the keys the program has received, for the page's "Save keys" button:
// handed over when it asks, and once more at the end, so an ended run's keys can be saved.
EM_JS(void, web_hand_keys, (const char *text), { grapherPage.takeKeys(UTF8ToString(text)); });
// The share link's text (the edit line, already URL-encoded) for the page's Link button.
EM_JS(void, web_set_link, (const char *text), { grapherPage.setLink(UTF8ToString(text)); });
// location.hash into buf (at most size - 1 bytes and a NUL); returns the hash's length in
// bytes, so a longer one shows as too long rather than cut.
EM_JS(int, web_location_hash, (char *buf, int size), {
    var h = String(location.hash || "");
    stringToUTF8(h, buf, size);
    return lengthBytesUTF8(h);
});
// The yield: the browser paints, runs its events and comes back at its next display frame.
// Awaiting the animation frame keeps to the display's rate; a timer would spin far faster.
// ?keymap=us in the page's address takes keys by their US positions, as --keymap us does.
EM_JS(int, web_keymap_us, (), {
    return new URLSearchParams(location.search).get('keymap') === 'us' ? 1 : 0;
});
EM_ASYNC_JS(void, web_wait_animation_frame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});
// clang-format on

// The yield is also the program's wait for the retrace: the display has just shown a frame,
// so the machine's next retrace is due at once, and the page runs at its display's rate.
void web_next_frame() {
    web_wait_animation_frame();
    vpc::RetraceDue();
}

namespace {

// The page's file system: c.cf, a.cfg and a2.cfg are packed here, and screenshots land here.
constexpr char kRunDir[] = "/run";

host::KeyMap PageKeyMap() { return web_keymap_us() ? host::KeyMap::Us : host::KeyMap::Host; }

host::RenderFrame g_frame;  // the display as the renderer last drew it
host::RenderFrame g_shown;  // what the canvas holds
char g_modeName[64] = "";
std::uint64_t g_frames = 0;       // presented frames, for the share link's and the saved keys
std::string g_linkLine = "\x01";  // the edit line the page's link was last made of

// A share link that types nothing says why, in the page's output and its status line.
void RefuseShareLink(const std::string &why) {
    const std::string line = why + "; nothing typed";
    std::fprintf(stderr, "grapher: %s\n", line.c_str());
    web_say(line.c_str());
}

// A share link (#e=TEXT) types its text from the first frame on, through the key script's
// feeder, by -e's rule (host/headless/keyscript.h: a ~ ending it closes the console, the
// edit line's length); a link that is not one, or a text that rule refuses, types nothing.
void StartShareLink() {
    char hash[host::kMaxHashText + 8];
    int n = web_location_hash(hash, static_cast<int>(sizeof hash));
    if (n <= 0 || std::strncmp(hash, "#e=", 3) != 0) return;  // not meant as a link
    std::string text, error;
    host::KeyScript script;
    if (n >= static_cast<int>(sizeof hash) || !host::Web_HashText(hash, &text)) {
        RefuseShareLink("the address's #e= text is not a share link");
        return;
    }
    if (!host::Script_FromTexts({text}, &script, &error, "the share link's text")) {
        RefuseShareLink(error);
        return;
    }
    host::Script_Start(script);
}

void UpdateLink() {
    const char *line = grapher::Con_EditLine();
    if (g_linkLine == line) return;
    g_linkLine = line;
    web_set_link(host::Web_LinkText(line).c_str());
}
std::vector<host::WebShot> g_shots;

// What the canvas shows now: the display it was drawn from and its fit in the page.
host::RenderSeen g_seen;
host::WebFit g_shownFit;

bool SameFit(const host::WebFit &a, const host::WebFit &b) {
    return a.backW == b.backW && a.backH == b.backH && a.cssW == b.cssW && a.cssH == b.cssH &&
           a.exact == b.exact;
}

// Draws the display into the canvas when it would look different from what the canvas
// shows (the window's change test), only the part that changed, or all of it when the
// page's room for it changed; an idle picture costs the page nothing but this comparison.
void Present() {
    vpc::DisplayState d = vpc::Display();
    const bool changed = host::Render_Changed(d, &g_seen) != 0;
    if (changed && !host::Render_Display(d, vpc::RomFont8x8(), &g_frame)) return;
    const host::RenderFrame &f = changed ? g_frame : g_shown;
    if (f.width <= 0 || f.height <= 0) return;
    host::WebFit fit =
        host::Web_Fit(f.width, f.height, web_area_width(), web_area_height(), web_aspect() != 0);
    if (fit.backW <= 0) return;
    const bool refit = !SameFit(fit, g_shownFit);
    if (!changed && !refit) return;
    host::WebRect part;
    if (refit) {
        part.w = f.width;
        part.h = f.height;
    } else {
        part = host::Web_ChangedRect(g_shown, f);
    }
    if (part.w > 0) {
        web_show_frame(f.rgba.data(), f.width, f.height, fit.backW, fit.backH, fit.cssW, fit.cssH,
                       fit.exact ? 1 : 0, part.x, part.y, part.w, part.h);
    }
    g_shownFit = fit;
    if (changed) std::swap(g_frame, g_shown);
    char name[64];
    host::Render_ModeName(d, name, sizeof name);
    if (std::strcmp(name, g_modeName) != 0) {
        std::snprintf(g_modeName, sizeof g_modeName, "%s", name);
        web_set_mode(g_modeName);
    }
}

// Screenshots are taken in the frame just presented, so the download matches the canvas.
// The program writes them into the run folder, so a folder that has not changed since the
// last look has none (and looking costs a path walk every frame).
double g_folderStamp = -1;
void OfferShots() {
    const double stamp = web_run_folder_stamp(kRunDir);
    if (stamp == g_folderStamp) return;
    g_folderStamp = stamp;
    if (host::Web_TakeShots(".", &g_shots) == 0) return;
    for (const host::WebShot &s : g_shots)
        web_offer_shot(s.name.c_str(), s.bytes.data(), static_cast<int>(s.bytes.size()));
    g_shots.clear();
}

void OnFrame() {
    Present();
    OfferShots();
    UpdateLink();
    web_next_frame();
    host::Script_Feed(++g_frames);
    host::Host_FrameKeys();
    host::Host_DeliverKeys();
}

// The BIOS waits for a keystroke: show what is on the screen, give the page its turn, and
// let the BIOS look again; the wait ends only with a key or the page.
bool OnKeyWait() {
    Present();
    web_next_frame();
    host::Host_FlushKeys();  // the BIOS keeps its own buffer in order: all at once
    return true;
}

// Runs after the program's exit handler (registered before it), which has put the text
// screen back: the page keeps the last picture the program drew (the text screen only when
// it never drew one) for its end notice to stand over, and says, as the window does, how
// many key presses a full queue dropped.
void FinalFrame() {
    if (!g_seen.valid || g_seen.kind == vpc::DisplayKind::Text) Present();
    web_hand_keys(host::KeyRec_Script(g_frames).c_str());
    std::fputs(host::KeyQ_DroppedMessage().c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent *e, void *) {
    return host::Web_KeyEvent(e->code, e->key, type == EMSCRIPTEN_EVENT_KEYDOWN) ? EM_TRUE
                                                                                 : EM_FALSE;
}

// Keys held when the page loses the focus would never be released.
EM_BOOL OnBlur(int, const EmscriptenFocusEvent *, void *) {
    host::Web_ReleaseHeld();
    return EM_FALSE;
}

}  // namespace

// The page's on-screen keyboard (shell.html calls these on the running program's module):
// a character of its input, and a tap of one of its keys by HID usage.  1 when a key went.
extern "C" EMSCRIPTEN_KEEPALIVE int web_type_char(int codePoint) {
    return host::Web_TypeChar(codePoint) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE int web_tap_key(int usage) {
    return host::Web_TapKey(usage) ? 1 : 0;
}
// The page's "Save keys": the keys so far, as a key script (web_hand_keys).
extern "C" EMSCRIPTEN_KEEPALIVE void web_save_keys() {
    web_hand_keys(host::KeyRec_Script(g_frames).c_str());
}

int main() {
    if (chdir(kRunDir) != 0) {
        std::fprintf(stderr, "grapher: the page's files are missing (%s)\n", kRunDir);
        return 1;
    }
    vpc::Config cfg;
    cfg.clock = vpc::ClockKind::Real;
    vpc::Reset(cfg);
    host::KeyQ_Reset();
    host::Key_LayoutReset(PageKeyMap());
    // The page always writes the keys down: "Save keys" may be pressed at any time.
    host::KeyRec_Start(stderr);

    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);

    std::atexit(FinalFrame);
    StartShareLink();
    vpc::SetFrameHook(OnFrame);
    vpc::SetKeyWaitHook(OnKeyWait);
    Present();
    return grapher::main();
}
