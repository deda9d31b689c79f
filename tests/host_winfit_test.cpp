// host_winfit_test.cpp -- the window's arithmetic: its scale per mode on a desktop, its place
// around a centre inside the usable area, and the frame's letterbox in full screen.

#include "host/winfit.h"

#include <gtest/gtest.h>

#include "host/options.h"

namespace {

using host::WinBorders;
using host::WinRect;

// The origin matters as much as the size, because a panel or a second display moves the usable
// area away from 0,0. Area(0, 30, 1920, 670) is a 700-line screen whose top 30 lines are taken.
WinRect Area(int x, int y, int w, int h) {
    WinRect r;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    return r;
}
// The arguments run top, left, bottom, right, counter-clockwise from the top. Frame(20, 1, 1, 1)
// is therefore a 20-pixel title bar with one pixel on the other three sides, costing 2 pixels of
// width and 21 of height.
WinBorders Frame(int top, int left, int bottom, int right) {
    WinBorders b;
    b.top = top;
    b.left = left;
    b.bottom = bottom;
    b.right = right;
    return b;
}

// The wanted factor is the smaller of what the width and the height allow inside nine tenths of
// the usable area. For 320x200 on 1280x1024 that is 1152 by 921 pixels, so 3 fits across and 4
// down, and 3 wins. A request can lower this result but not raise it, and the answer stays between
// 1 and host::kMaxScale even when the area is empty.
TEST(WinFit, ScaleIsTheRequestLoweredToTheLargestThatFitsWithTheMargin) {
    struct Case {
        const char *what;
        // dw and dh are the unscaled picture size; requested is 0 when no scale was asked for.
        int dw, dh, requested;
        WinRect usable;
        WinBorders borders;
        int want;
    } cases[] = {
        {"mode 13h on 1280x1024, no request", 320, 200, 0, Area(0, 0, 1280, 1024), {}, 3},
        {"--scale 6 there is lowered", 320, 200, 6, Area(0, 0, 1280, 1024), {}, 3},
        {"a smaller request stands", 320, 200, 2, Area(0, 0, 1280, 1024), {}, 2},
        {"the text screen on 1280x1024", 640, 400, 0, Area(0, 0, 1280, 1024), {}, 1},
        {"--scale 2 for the text screen there", 640, 400, 2, Area(0, 0, 1280, 1024), {}, 1},
        {"the text screen on 1600x1200", 640, 400, 0, Area(0, 0, 1600, 1200), {}, 2},
        // 4 x 320 = 1280 is nine tenths of 1422.2: 1423 is the first width that takes it.
        {"exactly at the margin", 320, 200, 0, Area(0, 0, 1423, 2000), {}, 4},
        {"one pixel short of it", 320, 200, 0, Area(0, 0, 1422, 2000), {}, 3},
        {"borders count against the margin", 320, 200, 0, Area(0, 0, 1423, 2000),
         Frame(20, 1, 1, 1), 3},
        {"a tall frame and a panel: the height decides", 320, 200, 0,
         Area(0, 30, 1920, 700 - 30), Frame(24, 0, 0, 0), 2},
        {"4:3 of mode 13h on 1920x1080", 320, 240, 0, Area(0, 0, 1920, 1080), {}, 4},
        {"never below 1 on a tiny screen", 1280, 1024, 0, Area(0, 0, 800, 600), {}, 1},
        {"never below 1 with a request", 1280, 1024, 3, Area(0, 0, 800, 600), {}, 1},
        {"never past the option's limit", 16, 10, 0, Area(0, 0, 8000, 8000), {},
         host::kMaxScale},
        {"no usable area at all", 320, 200, 4, Area(0, 0, 0, 0), {}, 1},
    };
    // EXPECT keeps going after a mismatch, so one run reports each failing row, named by its text.
    for (const Case &c : cases)
        EXPECT_EQ(host::WinFit_Scale(c.dw, c.dh, c.requested, c.usable, c.borders), c.want)
            << c.what;
}

// The window's client size: whole factors while x1 fits, and below x1 the frame shrunk,
// keeping its shape, until window and borders fit the usable area.
TEST(WinFit, SizeShrinksBelowOneToFitWithTheBordersKeepingTheShape) {
    // The nine-tenths margin does not apply at x1: 800x600 on a bare 800x600 area still wants
    // factor 1. With Frame(20, 1, 1, 1) the room drops to 798x579, the height is the tighter side,
    // and the width follows as 579 * 1024 / 768 = 772. Fractions round down, as in 994 * 1280 /
    // 1024 = 1242.5 giving 1242.
    struct Case {
        const char *what;
        int dw, dh, requested;
        WinRect usable;
        WinBorders borders;
        // A wantFactor of 0 marks a shrunk picture, which has no whole factor. It differs from the
        // 1 wanted when there is no room at all and the size stays unscaled.
        int wantW, wantH, wantFactor;
    } cases[] = {
        {"mode 13h on 1280x1024: x3", 320, 200, 0, Area(0, 0, 1280, 1024), {}, 960, 600, 3},
        {"a request stands where it fits", 320, 200, 2, Area(0, 0, 1280, 1024), {}, 640, 400, 2},
        {"exactly the screen at x1, no frame: x1", 800, 600, 0, Area(0, 0, 800, 600), {}, 800,
         600, 1},
        {"1024x768 on 800x600: both sides at once", 1024, 768, 0, Area(0, 0, 800, 600), {}, 800,
         600, 0},
        {"with a window manager's frame the height runs out first", 1024, 768, 0,
         Area(0, 0, 800, 600), Frame(20, 1, 1, 1), 772, 579, 0},
        {"the screen's own size with a frame around it", 800, 600, 0, Area(0, 0, 800, 600),
         Frame(20, 1, 1, 1), 772, 579, 0},
        {"a request does not stop the shrink", 1024, 768, 3, Area(0, 0, 800, 600), {}, 800, 600, 0},
        {"a panel takes height: 1280x1024 on 1280x1024 less 30", 1280, 1024, 0,
         Area(0, 30, 1280, 994), {}, 1242, 994, 0},
        {"a wide frame on a narrow area: the width runs out", 640, 400, 0, Area(0, 0, 600, 400), {},
         600, 375, 0},
        {"4:3 of a 1280-wide mode on 1280x1024 with a frame", 1280, 960, 0,
         Area(0, 0, 1280, 1024), Frame(24, 2, 2, 2), 1276, 957, 0},
        {"never below one pixel", 16, 10, 0, Area(0, 0, 1, 1), {}, 1, 1, 0},
        {"no room at all keeps x1", 1024, 768, 0, Area(0, 0, 0, 0), {}, 1024, 768, 1},
        {"borders as large as the area keep x1", 320, 200, 0, Area(0, 0, 100, 100),
         Frame(50, 50, 50, 50), 320, 200, 1},
    };
    for (const Case &c : cases) {
        // No row wants -1, so an output the call leaves unwritten shows up as a failure.
        int w = -1, h = -1;
        EXPECT_EQ(host::WinFit_Size(c.dw, c.dh, c.requested, c.usable, c.borders, &w, &h),
                  c.wantFactor)
            << c.what;
        EXPECT_EQ(w, c.wantW) << c.what;
        EXPECT_EQ(h, c.wantH) << c.what;
        // Whatever the size, window and borders are inside an area that has room.
        const int bw = c.borders.left + c.borders.right, bh = c.borders.top + c.borders.bottom;
        // The comparison is strict because borders that equal the area leave no pixel for the
        // picture. Those rows want the full x1 size, which cannot meet the bounds below.
        if (c.usable.w > bw && c.usable.h > bh) {
            EXPECT_LE(w + bw, c.usable.w) << c.what;
            EXPECT_LE(h + bh, c.usable.h) << c.what;
        }
    }
}

// The position wanted is that of the picture, not of its frame: pushed to the top left with
// Frame(30, 4, 4, 4) it lands on 4,30. Without clamping it is the centre less half the size, 640 -
// 480 = 160. When the window is larger than the area both edges cannot hold, and the left and top
// limits win.
TEST(WinFit, PlaceKeepsTheCentreAndClampsTheFrameInsideTheUsableArea) {
    struct Case {
        const char *what;
        // cx and cy are in desktop coordinates, so a display to the right has centres beyond 1920;
        // w and h leave out the borders.
        int cx, cy, w, h;
        WinRect usable;
        WinBorders borders;
        int wantX, wantY;
    } cases[] = {
        {"centred on 1280x1024", 640, 512, 960, 600, Area(0, 0, 1280, 1024), {}, 160, 212},
        {"kept where the user moved it", 400, 300, 640, 400, Area(0, 0, 1280, 1024), {}, 80,
         100},
        {"pushed back from the right and bottom", 1200, 1000, 960, 600,
         Area(0, 0, 1280, 1024), {}, 320, 424},
        {"pushed back from the left and top", 10, 10, 960, 600, Area(0, 0, 1280, 1024), {}, 0,
         0},
        {"a panel at the top: the usable area starts below it", 640, 10, 640, 400,
         Area(0, 40, 1280, 984), {}, 320, 40},
        {"the frame's borders stay inside too", 10, 10, 640, 400, Area(0, 0, 1280, 1024),
         Frame(30, 4, 4, 4), 4, 30},
        {"and at the far side", 2000, 2000, 640, 400, Area(0, 0, 1280, 1024),
         Frame(30, 4, 4, 4), 1280 - 4 - 640, 1024 - 4 - 400},
        {"a second display to the right", 1920 + 640, 512, 960, 600,
         Area(1920, 0, 1280, 1024), {}, 1920 + 160, 212},
        {"too big for the area: its top-left corner stays inside", 640, 512, 2000, 1500,
         Area(0, 0, 1280, 1024), Frame(20, 2, 2, 2), 2, 20},
    };
    for (const Case &c : cases) {
        int x = -1, y = -1;
        host::WinFit_Place(c.cx, c.cy, c.w, c.h, c.usable, c.borders, &x, &y);
        EXPECT_EQ(x, c.wantX) << c.what;
        EXPECT_EQ(y, c.wantY) << c.what;
    }
}

// A window placed inside the area and measured again comes back to the same place, so
// refitting it at the same size never makes it creep.
TEST(WinFit, CentreAndPlaceAreInverseInsideTheArea) {
    // The area spans y from 25 to 25 + 1175 = 1200, which is the 1200 used in the loop bound
    // below.
    const WinRect usable = Area(0, 25, 1600, 1175);
    // The last frame has four different widths, so mixing up two sides would not cancel out.
    const WinBorders frames[] = {WinBorders(), Frame(24, 1, 1, 1), Frame(30, 5, 7, 3)};
    for (const WinBorders &b : frames) {
        // The bounds keep the window and its borders wholly inside the area, since a clamped
        // position could not come back unchanged. The odd step makes x alternate between even and
        // odd values.
        for (int x = b.left; x <= 1600 - 643 - b.right; x += 37) {
            for (int y = 25 + b.top; y <= 1200 - 401 - b.bottom; y += 41) {
                int cx, cy, px, py;
                // Both sizes are odd, so halving them loses a half pixel. The two calls must round
                // it in ways that cancel, or a window would move by a pixel at each refit.
                host::WinFit_Centre(x, y, 643, 401, b, &cx, &cy);
                host::WinFit_Place(cx, cy, 643, 401, usable, b, &px, &py);
                // ASSERT ends the test at the first mismatch, instead of repeating one rounding
                // error for hundreds of positions.
                ASSERT_EQ(px, x);
                ASSERT_EQ(py, y);
            }
        }
    }
}

// Unlike the desktop scale there is no margin here: 320x200 on 1280x1024 wants 4, filling the
// width, with (1024 - 800) / 2 = 112 blank lines above. One pixel too few drops a whole factor:
// 959 wide gives 2, and the odd remainder rounds down, (959 - 640) / 2 = 159.
TEST(WinFit, LetterboxIsTheLargestWholeFactorCentredOrAShrinkWhenNoneFits) {
    struct Case {
        const char *what;
        // ow and oh are the output's size, dw and dh the picture's; an empty output wants an empty
        // rectangle.
        int ow, oh, dw, dh;
        WinRect want;
    } cases[] = {
        {"mode 13h full screen on 1280x1024", 1280, 1024, 320, 200, Area(0, 112, 1280, 800)},
        {"4:3 of it there", 1280, 1024, 320, 240, Area(0, 32, 1280, 960)},
        {"mode 13h on 1920x1080: 5 x 200 = 1000", 1920, 1080, 320, 200,
         Area(160, 40, 1600, 1000)},
        {"the text screen on 1920x1080", 1920, 1080, 640, 400, Area(320, 140, 1280, 800)},
        {"a window exactly the frame's size", 960, 600, 320, 200, Area(0, 0, 960, 600)},
        {"a window the user made a little wider", 1000, 600, 320, 200, Area(20, 0, 960, 600)},
        {"a window the user made a little smaller", 959, 600, 320, 200,
         Area(159, 100, 640, 400)},
        {"smaller than the frame: shrunk to fit", 160, 200, 320, 200, Area(0, 50, 160, 100)},
        {"nothing to show in", 0, 0, 320, 200, Area(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        // The rectangle is relative to the output's own corner, so no desktop origin or borders
        // enter.
        WinRect r = host::WinFit_Letterbox(c.ow, c.oh, c.dw, c.dh);
        EXPECT_EQ(r.x, c.want.x) << c.what;
        EXPECT_EQ(r.y, c.want.y) << c.what;
        EXPECT_EQ(r.w, c.want.w) << c.what;
        EXPECT_EQ(r.h, c.want.h) << c.what;
    }
}

}  // namespace
