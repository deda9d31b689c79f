// plot.cpp -- the plot view: the coordinate cross with its ticks and labels and the graph
// of the edit line, evaluated once per column, plus the plot's console commands.
#include "app/plot.h"

#include <cmath>
#include <cstring>

#include "expr/eval.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "gfx/text8x8.h"
#include "gfx/vid.h"
#include "sys/pcfacts.h"
#include "ui/console.h"

namespace grapher {

float hwidth = 20.0f;
float hheight = 12.5f;
FVEntry x = {nullptr, 0, 0, 0.0f, 0};
std::int32_t comp = 0;
std::int32_t isy2 = 0;
std::uint8_t c1 = 0, c2 = 0, c3 = 0;
char txt[PLOT_TXTSIZE];

const char plot_credit[] = "grapher - type f(x), ~ hides console";
static_assert(sizeof plot_credit - 1 <= 37, "the credit line must fit its 304-pixel offset");

static word w_f(const word *) {
    w();
    return W_Int(0);
}
static word shw_f(const word *a) {
    shw(W_ToInt(a[0]));
    return W_Int(0);
}
static word txt_f(const word *) { return W_Int(txtp()); }
static word del_f(const word *a) { return W_Int(VR_Delete(W_ToText(a[0]))); }
static word prt_f(const word *) { return W_Int(prntv()); }
static word sy2_f(const word *a) { return W_Int(sy2(W_ToInt(a[0]))); }

FVEntry wf = {w_f, 0, 0, 0.0f, 0};
FVEntry shwf = {shw_f, 1, 0, 0.0f, 0};
FVEntry txtf = {txt_f, 0, 0, 0.0f, 0};
FVEntry delf = {del_f, 1, 0, 0.0f, FV_TEXT_ARG1};
FVEntry prntf = {prt_f, 0, 0, 0.0f, 0};
FVEntry sy2f = {sy2_f, 1, 0, 0.0f, 0};

static inline void Put(int px, int py, int colour) {
    if (px < 0 || py < 0 || px >= vid_buf.w || py >= vid_buf.h || !vid_buf.data) return;
    vid_buf.data[static_cast<std::size_t>(py) * static_cast<std::size_t>(vid_buf.w) +
                 static_cast<std::size_t>(px)] = static_cast<std::uint8_t>(colour);
}

void hline(int px, std::int32_t y1, std::int32_t y2, int colour) {
    const std::int64_t d = static_cast<std::int64_t>(y1) - y2;
    if (d > PLOT_MAXJUMP || d < -PLOT_MAXJUMP) return;
    if (!vid_buf.data || px < 0 || px >= vid_buf.w) return;
    std::int32_t top = y1 < y2 ? y1 : y2;
    std::int32_t bottom = y1 < y2 ? y2 : y1;
    if (top >= vid_buf.h || bottom < 0) return;
    if (top < 0) top = 0;
    if (bottom > vid_buf.h - 1) bottom = vid_buf.h - 1;
    std::uint8_t *p =
        vid_buf.data + static_cast<std::size_t>(top) * static_cast<std::size_t>(vid_buf.w) + px;
    for (std::int32_t r = top; r <= bottom; ++r, p += vid_buf.w)
        *p = static_cast<std::uint8_t>(colour);
}

// A sample's row, when it is a finite number inside the 32-bit range (tested in double,
// before the conversion that would turn anything else into a huge row).
static bool RowOf(double centre, float value, double scale, std::int32_t *row) {
    const double r = centre - static_cast<double>(value) * scale;
    if (!std::isfinite(r) || r <= -2147483649.0 || r >= 2147483648.0) return false;
    *row = TruncI32(r);
    return true;
}

static void Segment(int col, bool prevok, std::int32_t prev, bool curok, std::int32_t cur) {
    if (prevok && curok) hline(col, prev, cur, c3);
}

// The tick step for a range of t units over n pixels; 0 when there is no usable step.
static int TickStep(int n, float units) {
    const std::int32_t t = TruncI32(units);
    if (t == 0 || t == INT32_MIN || t > n || t < -n) return 0;
    return n / t;
}

namespace {
// What the frame was started with: a command run by the edit line may change the mode or
// the back buffer between two evaluations, and the frame then stops drawing.
struct PlotFrame {
    std::int32_t w, h;
    std::uint8_t *data;
    bool Same() const { return vid_buf.w == w && vid_buf.h == h && vid_buf.data == data; }
};
}  // namespace

// Evaluates a copy of the edit line: a command inside it may rewrite con_str while it runs.
static float EvalLine() {
    char line[CON_LINELEN];
    std::memcpy(line, con_str, CON_LINELEN);
    line[CON_LINELEN - 1] = 0;
    return Expr_Comp(line);
}

static float SqrtF(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

void fdrw() {
    if (comp) return;
    if (con_key == SC_ENTER) Con_PrevCommand();
    if (!vid_buf.data || vid_buf.w <= 0 || vid_buf.h <= 0) return;

    const PlotFrame f = {vid_buf.w, vid_buf.h, vid_buf.data};
    const int W = f.w, H = f.h, W2 = W / 2, H2 = H / 2;
    const double S = static_cast<double>(H) / hheight;
    const float xs = hwidth / static_cast<float>(W);

    // The sample just left of the screen starts every segment.
    x.value = xs * static_cast<float>(-W2 - 1);
    float pp, pm = 0.0f;
    if (!isy2) {
        pp = EvalLine();
    } else {
        pp = SqrtF(EvalLine());
        if (!f.Same()) return;
        pm = -SqrtF(EvalLine());
    }
    if (!f.Same()) return;
    if (Expr_CheckErr(nullptr) != 1) return;

    std::int32_t rp = 0, rm = 0;
    bool okp = RowOf(H2, pp, S, &rp), okm = isy2 && RowOf(H2, pm, S, &rm);

    // Vertical axis with its labels, top label first.
    const int ystep = TickStep(H, hheight);
    std::int32_t label = TruncI32(0.5 * hheight);
    for (int r = 0; r < H; ++r) {
        if (ystep == 0 || (r - H2) % ystep != 0) {
            Put(W2, r, c2);
        } else {
            Put(W2 - 1, r, c1);
            Put(W2, r, c1);
            Put(W2 + 1, r, c1);
            Surf_Printf8X8(W2 - 23, r - 4, c1, biosfont, &vid_buf, "%3d", label);
            --label;
        }
    }

    const int xstep = TickStep(W, hwidth);
    std::int32_t k = TruncI32(-0.5 * hwidth);
    const float half = 0.5f * hwidth;
    for (int i = 0; i < W; ++i) {
        if (xstep == 0 || (i - W2) % xstep != 0) {
            Put(i, H2, c2);
        } else {
            if (k != 0 && static_cast<float>(k) != half) {
                Put(i, H2 - 1, c1);
                Put(i, H2, c1);
                Put(i, H2 + 1, c1);
                Surf_Printf8X8(i - 10, H2 + 2, c1, biosfont, &vid_buf, "%2d", k);
            }
            ++k;
        }

        x.value = xs * static_cast<float>(i - W2);
        std::int32_t rv = 0;
        if (!isy2) {
            const float v = EvalLine();
            if (!f.Same()) return;
            const bool ok = RowOf(H2, v, S, &rv);
            Segment(i, okp, rp, ok, rv);
            okp = ok;
            rp = rv;
        } else {
            const float vp = SqrtF(EvalLine());
            if (!f.Same()) return;
            const float vm = -SqrtF(EvalLine());
            if (!f.Same()) return;
            std::int32_t rvm = 0;
            const bool ok1 = RowOf(H2, vp, S, &rv);
            const bool ok2 = RowOf(H2, vm, S, &rvm);
            Segment(i, okp, rp, ok1, rv);
            Segment(i, okm, rm, ok2, rvm);
            okp = ok1;
            rp = rv;
            okm = ok2;
            rm = rvm;
        }
    }

    static const char right[2] = {0x10, 0}, up[2] = {0x1E, 0};
    Surf_Print8X8(W - 7, H2 - 3, c1, biosfont, &vid_buf, right);
    Surf_Print8X8(W - 10, H2 + 4, c1, biosfont, &vid_buf, "x");
    Surf_Print8X8(W2 - 4, -1, c1, biosfont, &vid_buf, up);
    Surf_Print8X8(W2 + 6, 4, c1, biosfont, &vid_buf, "y");
    int black = Vid_FindRGB(0, 0, 0);
    if (black < 0) black = c1;
    Surf_Printf8X8(0, 0, black, biosfont, &vid_buf, isy2 ? "y^2=%s" : "f(x)=%s", con_str);
}

void drw() {
    int black = Vid_FindRGB(0, 0, 0);
    if (black < 0) black = c1;
    Surf_Print8X8(vid_buf.w - 304, vid_buf.h - 9, black, biosfont, &vid_buf, plot_credit);
}

void w() {
    comp = 1 - (comp ? 1 : 0);
    std::strcpy(con_str, "x");
    con_strlen = 1;
    con_cursorpos = 1;
    Con_EnterCmd();
    con_edwsk = 0;
}

void shw(int n) {
    hwidth = static_cast<float>(n);
    if (vid_buf.w > 0)
        hheight = static_cast<float>(static_cast<double>(vid_buf.h) / vid_buf.w * hwidth);
}

int txtp() { return Con_Print(txt); }

int sy2(int n) {
    isy2 = n;
    return n;
}

// Post-order walk: a node is listed after everything below it, so a name comes before its
// prefixes.  Names longer than the buffer are not descended into.
static void PrintNode(const VRNode *node, char *name, int depth) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    for (int c = 0; c < VR_NCHILD; ++c) {
        const VRNode *ch = node->child[c];
        if (!ch || depth >= 255) continue;
        name[depth] = alphabet[c];
        name[depth + 1] = 0;
        PrintNode(ch, name, depth + 1);
        name[depth + 1] = 0;
        Con_Print(name);
    }
    name[depth] = 0;
}

int prntv() {
    char name[257];
    name[0] = 0;
    if (vr_tab) PrintNode(vr_tab, name, 0);
    return 0;
}

void Plot_ResetState() {
    hwidth = 20.0f;
    hheight = 12.5f;
    std::memset(&x, 0, sizeof x);
    comp = 0;
    isy2 = 0;
    c1 = c2 = c3 = 0;
    std::memset(txt, 0, sizeof txt);
}

}  // namespace grapher
