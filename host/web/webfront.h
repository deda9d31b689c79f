// webfront.h -- the parts of the web page's front end that need no browser: DOM key events to
// scan codes, the canvas's fit in the page, and the screenshots handed over as downloads.
//
// host/web/main.cpp wires these to emscripten's html5 callbacks and the page's canvas; kept
// apart so that they build and are tested natively like the rest of the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/render.h"

namespace host {

// A key event of the page: code is KeyboardEvent.code ("KeyA", "Backquote", "ShiftLeft",
// ...), key is KeyboardEvent.key ("a", "(", "Dead", "Enter", ...; may be null), down false
// for a release.  Through the user's layout (keytable.h: a key's character comes from key,
// every other key by its code), a press (a held key's repeats included, which are the
// typematic make codes) queues its make bytes and a release its break bytes in the key
// queue, which the frame hook hands to the machine.  true when the key is one of the
// machine's, so the page's default action (F12's tools, Backquote's dead key, the arrows'
// scrolling) is to be prevented.  F11 is left to the browser (false, nothing queued): it is
// the browser's full screen.
bool Web_KeyEvent(const char *code, const char *key, bool down);
// Queues the break bytes of every key still held, for when the page loses the focus and
// the releases would never come.  Returns how many keys were released.
int Web_ReleaseHeld();
// Whether the key of a usage is held as far as the page has told the machine.
bool Web_Held(int usage);

// The page's on-screen keyboard, for devices without keys.  Web_TypeChar types one
// character of the on-screen input as the program's key for it (Key_LayoutTypeChar, whatever
// the map), '\n' as Enter and '\b' as Backspace; true when a key went to the queue, false
// for a character the program cannot type.  Web_TapKey presses and releases the key of a
// usage by its position (the row of on-screen keys: Esc, the console key, F12, Enter, the
// arrows); false for a usage with no scan code.  Both only queue key presses: the queue
// hands them over one a frame, so every one is seen.
bool Web_TypeChar(long codePoint);
bool Web_TapKey(int usage);

// How a frame of fw x fh is shown in a page area of availW x availH device pixels: the
// canvas holds back and is shown at css.  With the frame at its own shape and room for it at
// least once, css is the largest whole multiple of the frame that fits and back is the frame
// itself, which the browser blows up nearest-neighbour (a changed frame costs the page one
// frame-sized copy); with aspect (320 x 200 shown at 4:3 as a CRT did) or a page too small
// for the frame, back is a whole-number blow-up of the frame (nearest-neighbour) at most a
// step past css, and the browser smooths only that last step.
constexpr int kMaxBlowUp = 16;  // the frame is shown at most 16 times its size per axis
struct WebFit {
    int backW = 0, backH = 0;
    int cssW = 0, cssH = 0;
    bool exact = false;  // no smoothing: css is back, or the same whole multiple of it both ways
};
// A frame of no size or over the renderer's kMaxFrameSide gives all zeros.
WebFit Web_Fit(int fw, int fh, int availW, int availH, bool aspect);

// The part of frame now that differs from frame before, the smallest rectangle holding every
// pixel that changed (all zeros when none did): the page redraws only that much, so a
// blinking cursor costs it a few pixels, not a frame.  Frames of different sizes, or a
// before that holds no frame, differ whole.
struct WebRect {
    int x = 0, y = 0, w = 0, h = 0;
};
WebRect Web_ChangedRect(const RenderFrame &before, const RenderFrame &now);

// The program's screenshots waiting in dir: every regular file named "screenshoot(...).bmp"
// that holds bytes is read whole and handed over once, whatever the program named it.  Its
// name stays behind as an empty file, so that the program, which never replaces a file,
// names the next shot of the same second anew; the page's file system keeps nothing of it
// but the name, and a name left behind is removed by the first look after it is
// kShotNameHoldSeconds old, when no new shot can come by it (the names go by the second).  Returns
// how many were stored in *out (cleared first), in the order of their names; a file that cannot be
// read is emptied and skipped.
struct WebShot {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
int Web_TakeShots(const char *dir, std::vector<WebShot> *out);
// Files bigger than this are not screenshots of any mode the machine has.
constexpr std::uint32_t kMaxShotBytes = 64u << 20;
constexpr int kShotNameHoldSeconds = 10;

// Share links: a page address ending in #e=TEXT types TEXT at start, as -e does.
// Web_HashText reads location.hash ("#e=sin(x)*x", URL-encoded: %XX escapes, '+' is a plus)
// into *text: 1 when it is such a link; 0, *text empty, for any other hash, an escape that
// is not two hex digits, or more than kMaxHashText bytes after "#e=" (before decoding).
// The text is only typed; nothing else is ever done with the page's address.
constexpr std::size_t kMaxHashText = 1024;
int Web_HashText(const char *hash, std::string *text);
// The edit line as it goes after "#e=" in a link: letters, digits and - _ . ~ ! * ' ( )
// as they are, everything else %XX (as encodeURIComponent), so Web_HashText gives it back.
std::string Web_LinkText(const char *editLine);

}  // namespace host
