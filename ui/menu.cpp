// menu.cpp -- the menu runtime: drawing the current section, the key sweep, the commands
// and the action texts of items.  Without a loaded menu only back (which ends the program
// at the top level) and the console keys act.
#include "ui/menu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "expr/eval.h"
#include "expr/vr.h"
#include "gfx/blit.h"
#include "gfx/vid.h"
#include "sys/pcfacts.h"
#include "sys/num.h"
#include "ui/console.h"
#include "ui/key.h"

namespace grapher {

unsigned char menu_stree[MENU_STACK];
unsigned char menu_streepos = 0;
int menu_ison = 1;
int menu_x = 0;
Font *menu_font_std = nullptr, *menu_font_h = nullptr, *menu_font_alt = nullptr;
int menu_fontcolor_std = 0, menu_fontcolor_h = 0, menu_fontcolor_hidden = 0, menu_fontcolor_alt = 0;

namespace {

// The current section, or null when no menu is loaded (every stacked number is checked
// against the table before use).
MenuSection *Current() {
    if (!menu_stab || menu_streepos >= MENU_STACK) return nullptr;
    const int s = menu_stree[menu_streepos];
    return s < menu_nsections ? &menu_stab[s] : nullptr;
}

bool Hidden(const MenuItem *it) { return it && it->hidden; }

// Moves the selection one step at a time, passing over hidden items; after one full turn
// without a visible item the selection stays where it was.
void Move(MenuSection *s, int dir) {
    if (s->count <= 0) return;
    const int start = s->cur;
    for (int step = 0; step < s->count; ++step) {
        if (dir < 0)
            s->cur = s->cur <= 0 ? s->count - 1 : s->cur - 1;
        else
            s->cur = s->cur >= s->count - 1 ? 0 : s->cur + 1;
        const MenuItem *it = Menu_FindItem(static_cast<int>(s - menu_stab), s->cur);
        if (!Hidden(it)) return;
    }
    s->cur = start;
}

std::int32_t Clamp32(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Increase (dir 1) or decrease (dir -1) the selected item.
void Adjust(MenuItem *it, int dir) {
    if (it->vref) {
        std::int32_t v = 0;
        if (!VR_Get(it->vref, &v, VR_INT)) return;  // no variable: not even the action runs
        if ((it->type == MENU_BAR || it->type == MENU_VAR) && it->params) {
            std::int64_t nv =
                static_cast<std::int64_t>(v) + dir * static_cast<std::int64_t>(it->params[2]);
            if (dir > 0 && nv > it->params[1]) nv = it->params[1];
            if (dir < 0 && nv < it->params[0]) nv = it->params[0];
            std::int32_t w = Clamp32(nv);
            VR_Set(it->vref, &w, VR_INT);
        } else if (it->type == MENU_ONOFF) {
            std::int32_t w = v == 0 ? 1 : 0;
            VR_Set(it->vref, &w, VR_INT);
        }
    }
    if (it->type == MENU_LIST && it->list) {
        if (dir > 0)
            it->sel = it->sel >= it->last ? 0 : it->sel + 1;
        else
            it->sel = it->sel <= 0 ? it->last : it->sel - 1;
        const MenuListEntry *e = Menu_FindList(it, it->sel);
        if (e) Menu_Action(e->action, 1);
    }
    if (!it->sub && it->action) Menu_Action(it->action, 1);
}

void Enter(MenuItem *it) {
    if (it->sub) {
        // A push past the stack is refused; the item's other effects still happen.
        if (menu_streepos + 1 < MENU_STACK && it->subsec >= 0 && it->subsec < menu_nsections) {
            ++menu_streepos;
            menu_stree[menu_streepos] = static_cast<unsigned char>(it->subsec);
        }
    } else if (it->action) {
        Menu_Action(it->action, 0);
    }
    if (it->type == MENU_LIST && it->list) {
        const MenuListEntry *e = Menu_FindList(it, it->sel);
        if (e) Menu_Action(e->action, 0);
    }
}

// Positions are worked out in 64 bits and held far outside any surface when they overflow
// an int; the printers and blitters clip whatever is off the buffer.
int Pos(std::int64_t v) {
    if (v > 0x40000000) return 0x40000000;
    if (v < -0x40000000) return -0x40000000;
    return static_cast<int>(v);
}

void Blit(const Surface *pic, std::int64_t x, std::int64_t y) {
    Rect a = {0, 0, pic->w, pic->h};
    Rect b = {Pos(x), Pos(y), pic->w, pic->h};
    DrawSurface8C(&a, &b, pic, &vid_buf);
}

// The value column of one item whose row starts at y.
void DrawValue(const MenuItem *it, int y, int lh, int cw, std::int64_t xr) {
    if (!it->vref) {
        if (it->type == MENU_LIST) {
            const MenuListEntry *e = Menu_FindList(it, it->sel);
            if (e && e->label) {
                const std::int64_t len = static_cast<std::int64_t>(std::strlen(e->label));
                Surf_Printf(Pos(xr - (len + 2) * cw), y, menu_fontcolor_std, menu_font_std,
                            &vid_buf, "<%s>", e->label);
            }
        }
        return;
    }
    std::int32_t v = 0;
    if (!VR_Get(it->vref, &v, VR_INT)) return;
    switch (it->type) {
    case MENU_VAR:
        Surf_Printf(Pos(xr - 6 * cw), y, menu_fontcolor_std, menu_font_std, &vid_buf, "%6d", v);
        break;
    case MENU_BAR: {
        if (menu_barwidth <= 0 || !menu_barsurf || !menu_barwsk || !it->params) break;
        Blit(menu_barsurf, xr - menu_barwidth - 2 * static_cast<std::int64_t>(menu_barpw),
             y + lh / 2 - menu_barsurf->h / 2);
        const double span = static_cast<double>(it->params[1]) - it->params[0];
        // A bar without a range has its knob at the start.
        const double f = span != 0 ? (static_cast<double>(v) - it->params[0]) / span : 0.0;
        const int d = TruncI32(f * (static_cast<double>(menu_barwidth) - menu_barwsk->w));
        Blit(menu_barwsk, xr - menu_barwidth - menu_barpw + static_cast<std::int64_t>(d),
             y + lh / 2 - menu_barwsk->h / 2);
        break;
    }
    case MENU_ONOFF: {
        const Surface *pic = v != 0 ? menu_ons : menu_offs;
        if (menu_ons && menu_offs)
            Blit(pic, xr - pic->w, y + lh / 2 - pic->h / 2);
        else if (v != 0)
            Surf_Print(Pos(xr - 2 * cw), y, menu_fontcolor_std, menu_font_std, &vid_buf, "on");
        else
            Surf_Print(Pos(xr - 3 * cw), y, menu_fontcolor_std, menu_font_std, &vid_buf, "off");
        break;
    }
    default: break;
    }
}

}  // namespace

MenuItem *Menu_FindItem(int section, int index) {
    if (!menu_stab || section < 0 || section >= menu_nsections || index < 0) return nullptr;
    MenuItem *it = menu_stab[section].first;
    for (int i = 0; it && i < index; ++i) it = it->next;
    return it;
}

MenuListEntry *Menu_FindList(const MenuItem *item, int index) {
    if (!item || index < 0) return nullptr;
    MenuListEntry *e = item->list;
    for (int i = 0; e && i < index; ++i) e = e->next;
    return e;
}

int Menu_CurrS() { return Current() ? menu_stree[menu_streepos] : -1; }

int Menu_CurrPos() {
    const MenuSection *s = Current();
    return s ? s->cur : -1;
}

void Menu_Action(const char *text, int which) {
    if (!text) return;
    const char *p = text;
    char seg[MENU_MAXSEGMENT + 1];
    for (;;) {
        while (*p == ' ') ++p;
        const bool adjust = (*p == '`');
        if (adjust) ++p;
        const char *end = std::strchr(p, '|');
        const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // An overlong segment ends the action: it would not fit the evaluator anyway.
        if (len > MENU_MAXSEGMENT) return;
        const bool run = adjust ? which != 0 : which != 1;
        if (run && len > 0) {
            std::memcpy(seg, p, len);
            seg[len] = 0;
            Expr_Comp(seg);
        }
        if (!end) return;
        p = end + 1;
    }
}

void Menu_Cmd(int cmd) {
    if (cmd == MENU_BACK) {
        if (menu_streepos == 0) std::exit(0);
        --menu_streepos;
        return;
    }
    MenuSection *s = Current();
    if (!s) return;  // moving, adjusting and entering need a loaded menu
    switch (cmd) {
    case MENU_UP: Move(s, -1); break;
    case MENU_DOWN: Move(s, 1); break;
    case MENU_INC:
    case MENU_DEC: {
        MenuItem *it = Menu_FindItem(Menu_CurrS(), s->cur);
        if (it) Adjust(it, cmd == MENU_INC ? 1 : -1);
        break;
    }
    case MENU_ENTER: {
        MenuItem *it = Menu_FindItem(Menu_CurrS(), s->cur);
        if (it) Enter(it);
        break;
    }
    default: break;
    }
}

void Menu_GetKeyEvents() {
    for (int code = 0; code < KEY_NCODES; ++code) {
        const int f = key_keytab[code];
        key_keytab[code] = 0;
        if (f != 1) continue;
        switch (code) {
        case SC_ESC: Menu_Cmd(MENU_BACK); break;
        case SC_ENTER: Menu_Cmd(MENU_ENTER); break;
        case SC_GRAVE: Con_OpenClose(); break;
        case SC_UP: Menu_Cmd(MENU_UP); break;
        case SC_PGUP: Menu_Cmd(MENU_INC); break;
        case SC_LEFT: Menu_Cmd(MENU_DEC); break;
        case SC_RIGHT: Menu_Cmd(MENU_INC); break;
        case SC_DOWN: Menu_Cmd(MENU_DOWN); break;
        case SC_PGDOWN: Menu_Cmd(MENU_DEC); break;
        case SC_F12:
            vid_prtscr = 1;
            Con_OpenClose();
            break;
        default: break;
        }
    }
}

void Menu_VidApply() { menu_x = Pos((static_cast<std::int64_t>(vid_buf.w) - menu_width) / 2); }

void Menu_DrawAlt() {
    const MenuSection *s = Current();
    if (!s || !vid_buf.data) return;
    const MenuItem *it = Menu_FindItem(Menu_CurrS(), s->cur);
    if (!it || !it->alt) return;
    const int lha = Surf_GetFntH(menu_font_alt);
    int n = 0;
    for (const MenuAltLine *l = it->alt; l; l = l->next) ++n;
    int y = vid_buf.h - n * lha;
    for (const MenuAltLine *l = it->alt; l; l = l->next, y += lha)
        if (l->text) Surf_Print(menu_x, y, menu_fontcolor_alt, menu_font_alt, &vid_buf, l->text);
}

void Menu_Draw() {
    const MenuSection *s = Current();
    if (!s || !vid_buf.data) return;
    const int lh = Surf_GetFntH(menu_font_std);
    const int cw = Surf_GetFntW(menu_font_std);
    const std::int64_t xr = static_cast<std::int64_t>(menu_x) + menu_width;
    int y = vid_buf.h / 2 - (lh * s->count) / 2;
    int k = 0;
    // An item without a name shows only its value column.
    for (const MenuItem *it = s->first; it; it = it->next, ++k, y += lh) {
        if (it->name) {
            if (it->hidden)
                Surf_Print(menu_x, y, menu_fontcolor_hidden, menu_font_std, &vid_buf, it->name);
            else if (k == s->cur)
                Surf_Print(menu_x, y, menu_fontcolor_h, menu_font_h, &vid_buf, it->name);
            else
                Surf_Print(menu_x, y, menu_fontcolor_std, menu_font_std, &vid_buf, it->name);
        }
        DrawValue(it, y, lh, cw, xr);
    }
    // The help text is drawn last either way, so once after the items is enough.
    if (k > 0) Menu_DrawAlt();
}

void Menu_ResetState() {
    MenuLoad_ResetState();
    std::memset(menu_stree, 0, sizeof menu_stree);
    menu_streepos = 0;
    menu_ison = 1;
    menu_x = 0;
    menu_font_std = menu_font_h = menu_font_alt = nullptr;
    menu_fontcolor_std = menu_fontcolor_h = menu_fontcolor_hidden = menu_fontcolor_alt = 0;
}

}  // namespace grapher
