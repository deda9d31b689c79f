// winfit.h -- where the window goes on the desktop and where the frame goes in the window:
// the whole-number arithmetic of the SDL front end, kept free of SDL so it can be tested.
#pragma once

namespace host {

struct WinRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// The window manager's frame around the client area (all 0 without one).
struct WinBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The scale of a window showing dw x dh: the requested factor (0: no request, i.e. up to
// kMaxScale), lowered to the largest whole factor whose window, with its borders, takes at
// most nine tenths of the usable area each way, and never below 1.
int WinFit_Scale(int dw, int dh, int requested, const WinRect &usable, const WinBorders &b);

// The client size of a window showing dw x dh: WinFit_Scale's factor times the frame, or,
// when even x1 does not fit in usable with the borders, the largest size of the frame's
// shape that does (each side at least 1; a usable area with no room at all keeps x1).
// Returns the whole factor, or 0 when the window is the frame shrunk to fit.
int WinFit_Size(int dw, int dh, int requested, const WinRect &usable, const WinBorders &b, int *w,
                int *h);

// The client area's top-left corner for a window of w x h whose frame (client plus borders)
// is centred at (cx, cy), moved as little as needed to lie inside usable; a frame larger
// than usable keeps its top-left corner inside.  *x, *y: the client's corner, as SDL places it.
void WinFit_Place(int cx, int cy, int w, int h, const WinRect &usable, const WinBorders &b, int *x,
                  int *y);
// The centre of the frame of a client area at (x, y) of w x h, the inverse of WinFit_Place.
void WinFit_Centre(int x, int y, int w, int h, const WinBorders &b, int *cx, int *cy);

// Where the frame, shown at dw x dh, lands in an output of ow x oh: centred (letterboxed),
// at the largest whole factor that fits, or shrunk to fit when not even one does.
WinRect WinFit_Letterbox(int ow, int oh, int dw, int dh);

}  // namespace host
