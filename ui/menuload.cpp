// menuload.cpp -- builds the menu records from a description text in the archive: the
// sections and items, the keyword values, help-text wrapping and the slider pictures.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "gfx/bmp.h"
#include "gfx/font.h"
#include "sys/mem.h"
#include "ui/menu.h"

namespace grapher {

MenuSection *menu_stab = nullptr;
unsigned char menu_nsections = 0;
int menu_width = 0;
Surface *menu_barsurf = nullptr, *menu_barwsk = nullptr;
int menu_barpw = 0;
int menu_barwidth = 0;
Surface *menu_ons = nullptr, *menu_offs = nullptr;
const char *const menu_params[MENU_NPARAMS] = {"NAME", "TYPE", "ACTION", "ALT",   "VREF",
                                               "BAR",  "VAR",  "LIST",   "HIDDEN"};
int menu_loaded = 0;

namespace {

// The description as read; parsing never looks past the count read into it.
char menu_text[MENU_MAXTEXT];
// Set when the static heap refuses a record while building.
int menu_nomem = 0;

char *MenuDup(const char *s, std::size_t n) {
    char *p = static_cast<char *>(Mem_SAlloc(n + 1));
    if (!p) {
        menu_nomem = 1;
        return nullptr;
    }
    std::memcpy(p, s, n);
    p[n] = 0;
    return p;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (Upper(*a) != Upper(*b)) return false;
    return *a == *b;
}

// A signed decimal integer: leading spaces, an optional sign, at least one digit.  Values
// beyond 32 bits are clamped.  Returns the position after it, or null when none is there.
const char *ParseInt(const char *p, int *out) {
    while (*p == ' ') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    if (*p < '0' || *p > '9') return nullptr;
    std::int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT64_C(0x100000000)) v = v * 10 + (*p - '0');
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = static_cast<int>(v);
    return p;
}

// Min, max and step, separated by spaces; anything but three integers leaves the item alone.
int SetNumbers(MenuItem *item, const char *value, int type) {
    int v[3];
    const char *p = value;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && *p != ' ') return 0;
        p = ParseInt(p, &v[k]);
        if (!p) return 0;
    }
    int *params = static_cast<int *>(Mem_SAlloc(3 * sizeof(int)));
    if (!params) {
        menu_nomem = 1;
        return 0;
    }
    std::memcpy(params, v, sizeof v);
    item->params = params;
    item->type = type;
    return 1;
}

// Single-quoted texts taken as label-action pairs.  After a closing quote everything up to
// the next comma is skipped, before an opening quote everything up to it.  An empty label
// ends the list, as does a label without its action.
int SetList(MenuItem *item, const char *value) {
    const char *p = value;
    bool more = true;  // false once a text had no comma after it
    auto next = [&](const char **s, std::size_t *len) {
        if (!more) return false;
        const char *open = std::strchr(p, '\'');
        if (!open) return false;
        const char *close = std::strchr(open + 1, '\'');
        if (!close) return false;
        *s = open + 1;
        *len = static_cast<std::size_t>(close - open - 1);
        const char *comma = std::strchr(close + 1, ',');
        if (comma)
            p = comma + 1;
        else
            more = false;
        return true;
    };
    MenuListEntry *first = nullptr, *tail = nullptr;
    int n = 0;
    for (;;) {
        const char *label, *action;
        std::size_t llen, alen;
        if (!next(&label, &llen) || llen == 0 || !next(&action, &alen)) break;
        MenuListEntry *e = static_cast<MenuListEntry *>(Mem_SAlloc(sizeof(MenuListEntry)));
        if (!e) {
            menu_nomem = 1;
            break;
        }
        std::memset(e, 0, sizeof *e);
        e->label = MenuDup(label, llen);
        e->action = MenuDup(action, alen);
        if (!e->label || !e->action) break;
        if (tail)
            tail->next = e;
        else
            first = e;
        tail = e;
        ++n;
    }
    if (n == 0) return 0;
    item->type = MENU_LIST;
    item->list = first;
    item->last = n - 1;
    item->sel = 0;
    return 1;
}

// Wraps help text into lines of about menu_width / cw characters.  A line is broken only
// where a word begins, before the previous word, once the text collected is longer than the
// column; separators stay at the line ends.  A zero character width keeps one line.
int SetAlt(MenuItem *item, const char *value) {
    const int cw = Surf_GetFntW(menu_font_alt);
    MenuAltLine *first = nullptr, *tail = nullptr;
    auto store = [&](const char *s, std::size_t n) {
        MenuAltLine *l = static_cast<MenuAltLine *>(Mem_SAlloc(sizeof(MenuAltLine)));
        if (!l) {
            menu_nomem = 1;
            return false;
        }
        l->next = nullptr;
        l->text = MenuDup(s, n);
        if (!l->text) return false;
        if (tail)
            tail->next = l;
        else
            first = l;
        tail = l;
        return true;
    };
    if (cw <= 0) {
        if (!store(value, std::strlen(value))) return 0;
        item->alt = first;
        return 1;
    }
    const int width = menu_width / cw;
    char line[MENU_MAXPAIR + 1];
    int n = 0, b = 0;
    bool inword = false;
    for (const char *p = value;; ++p) {
        const char c = *p;
        if (c == ' ' || c == '.' || c == ',' || c == '?' || c == '!' || c == ';') {
            if (n == 0) continue;
            if (n < MENU_MAXPAIR) line[n++] = c;
            inword = false;
            continue;
        }
        if (c == 0) {
            if (!store(line, static_cast<std::size_t>(n))) return 0;
            break;
        }
        if (!inword) {
            if (n > width) {
                if (b == 0) {
                    if (!store(line, static_cast<std::size_t>(n))) return 0;
                    n = 0;
                } else {
                    if (!store(line, static_cast<std::size_t>(b))) return 0;
                    std::memmove(line, line + b, static_cast<std::size_t>(n - b));
                    n -= b;
                    b = 0;
                }
            }
            // Also right after a break: the word carried over is where the next one goes.
            if (n <= width) b = n;
            inword = true;
        }
        if (n < MENU_MAXPAIR) line[n++] = c;
    }
    item->alt = first;
    return 1;
}

// Appends an empty item to section sec.
MenuItem *NewItem(int sec, MenuItem **tails) {
    MenuItem *it = static_cast<MenuItem *>(Mem_SAlloc(sizeof(MenuItem)));
    if (!it) {
        menu_nomem = 1;
        return nullptr;
    }
    std::memset(it, 0, sizeof *it);
    MenuSection *s = &menu_stab[sec];
    if (tails[sec])
        tails[sec]->next = it;
    else
        s->first = it;
    tails[sec] = it;
    ++s->count;
    return it;
}

// One walk over the text by the description rules, used by both passes so that they find
// the same headers.  Without build it only counts headers and records their names into
// names (up to MENU_MAXSECTIONS); with build it makes the items of the sections in
// menu_stab.  Returns the number of headers closed by a line end.
int Scan(const char *t, int n, bool build, char (*names)[MENU_NAMELEN + 1]) {
    enum { kOut, kHeader, kItem, kValue } st = kOut;
    int headers = 0, hstart = 0;
    int sec = -1;  // current section, -1 before the first header or past the table
    MenuItem *item = nullptr;
    MenuItem *tails[MENU_MAXSECTIONS] = {};
    char kw[MENU_MAXPAIR + 1], val[MENU_MAXPAIR + 1];
    int kwlen = 0, vlen = 0, pairlen = 0, index = MENU_P_NAME;
    bool esc = false;

    auto startItem = [&]() {
        st = kItem;
        item = nullptr;
        kwlen = vlen = pairlen = 0;
        index = MENU_P_NAME;  // a value with no keyword before it is the name
        if (build && sec >= 0) item = NewItem(sec, tails);
    };

    for (int i = 0; i < n && !menu_nomem; ++i) {
        const char c = t[i];
        switch (st) {
        case kOut:
            if (c == ':') {
                st = kHeader;
                hstart = i + 1;
            } else if (c == '<') {
                startItem();
            }
            break;
        case kHeader:
            if (c == '\r' || c == '\n') {
                if (!build && headers < MENU_MAXSECTIONS) {
                    int len = i - hstart;
                    if (len > MENU_NAMELEN) len = MENU_NAMELEN;
                    std::memcpy(names[headers], t + hstart, static_cast<std::size_t>(len));
                    names[headers][len] = 0;
                }
                ++headers;
                sec = headers - 1 < menu_nsections ? headers - 1 : -1;
                st = kOut;
            }
            break;
        case kItem:
            if (c == '\r' || c == '\n') break;
            if (c == '>') {
                st = kOut;
            } else if (c == '<') {
                startItem();
            } else if (c == '=') {
                kw[kwlen] = 0;
                index = Menu_TXT2Par(kw);
                pairlen = kwlen;
                kwlen = 0;
            } else if (c == '"') {
                st = kValue;
                vlen = 0;
                esc = false;
            } else if (c == ' ' && kwlen == 0) {
                // spaces before a keyword
            } else if (kwlen < MENU_MAXPAIR) {
                kw[kwlen++] = c;
            }
            break;
        case kValue:
            if (c == '\r' || c == '\n') break;
            if (esc) {
                esc = false;
                if (c == 'n') {
                    if (pairlen + vlen < MENU_MAXPAIR) val[vlen++] = '\n';
                    break;
                }
                // any other character after a backslash is read as itself
            } else if (c == '\\') {
                esc = true;
                break;
            }
            if (c == '"') {
                val[vlen] = 0;
                if (item && index >= 0) Menu_Par(index, val, item);
                kwlen = 0;
                pairlen = 0;
                st = kItem;
            } else if (pairlen + vlen < MENU_MAXPAIR) {
                val[vlen++] = c;
            }
            break;
        }
    }
    return headers;
}

}  // namespace

int Menu_TXT2Par(char *keyword) {
    if (!keyword) return -1;
    for (char *p = keyword; *p; ++p) {
        if (*p == ' ') {
            *p = 0;
            break;
        }
        *p = Upper(*p);
    }
    for (int i = 0; i < MENU_NPARAMS; ++i)
        if (std::strcmp(keyword, menu_params[i]) == 0) return i;
    return -1;
}

int Menu_Section2int(const char *name) {
    if (!name || !menu_stab) return -1;
    char ref[MENU_NAMELEN + 1];
    std::size_t n = 0;
    while (n < MENU_NAMELEN && name[n]) ++n;
    std::memcpy(ref, name, n);
    ref[n] = 0;
    for (int i = 0; i < menu_nsections; ++i)
        if (std::strcmp(menu_stab[i].name, ref) == 0) return i;
    return -1;
}

int Menu_Par(int index, const char *value, MenuItem *item) {
    if (!item || !value) return 0;
    switch (index) {
    case MENU_P_NAME: {
        char *s = MenuDup(value, std::strlen(value));
        if (!s) return 0;
        item->name = s;
        return 1;
    }
    case MENU_P_TYPE: {
        static const char *const kTypes[] = {"NORMAL ITEM", "BAR", "ONOFF", "VAR", "LIST"};
        for (int t = 0; t < static_cast<int>(std::size(kTypes)); ++t)
            if (EqualNoCase(value, kTypes[t])) {
                item->type = t;
                return 1;
            }
        return 0;
    }
    case MENU_P_ACTION: {
        while (*value == ' ') ++value;
        if (*value == ':') {
            const int s = Menu_Section2int(value + 1);
            if (s < 0) return 0;
            item->sub = 1;
            item->subsec = s;
            item->action = nullptr;
            return 1;
        }
        char *s = MenuDup(value, std::strlen(value));
        if (!s) return 0;
        item->action = s;
        item->sub = 0;
        return 1;
    }
    case MENU_P_ALT: return SetAlt(item, value);
    case MENU_P_VREF: {
        while (*value == ' ') ++value;
        if (*value == '$') ++value;
        char *s = MenuDup(value, std::strlen(value));
        if (!s) return 0;
        item->vref = s;
        return 1;
    }
    case MENU_P_BAR: return SetNumbers(item, value, MENU_BAR);
    case MENU_P_VAR: return SetNumbers(item, value, MENU_VAR);
    case MENU_P_LIST: return SetList(item, value);
    case MENU_P_HIDDEN: item->hidden = value[0] == '0' ? 0 : 1; return 1;
    default: return 0;
    }
}

int Menu_LoadBar(CFArchive *arch, const char *barbmp, const char *knobbmp, int barlen) {
    menu_barwidth = 0;  // no slider picture until both parts are in place
    if (menu_barsurf) Surf_Dispose(&menu_barsurf);
    menu_barsurf = nullptr;
    if (barlen < 0 || !barbmp || !knobbmp) return 0;
    Surface *cap = nullptr;
    if (!Surf_LoadFromBMP(arch, &cap, barbmp)) {
        if (cap) Surf_Dispose(&cap);
        return 0;
    }
    const int w = cap->w, h = cap->h;
    const std::int64_t tw =
        static_cast<std::int64_t>(barlen) + 2 * static_cast<std::int64_t>(w) - 2;
    if (tw > INT32_MAX || !Surf_Create(&menu_barsurf, static_cast<int>(tw), h)) {
        Surf_Dispose(&cap);
        return 0;
    }
    // Left end, middle made of the cap's last column, right end mirrored.
    const std::int64_t tws = tw;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *src = cap->data + static_cast<std::int64_t>(y) * w;
        std::uint8_t *dst = menu_barsurf->data + y * tws;
        for (int x = 0; x < w - 1; ++x) dst[x] = src[x];
        std::memset(dst + (w - 1), src[w - 1], static_cast<std::size_t>(barlen));
        for (int x = 0; x < w - 1; ++x) dst[w - 1 + barlen + x] = src[w - 2 - x];
    }
    menu_barpw = w - 1;
    Surf_Dispose(&cap);
    if (menu_barwsk) Surf_Dispose(&menu_barwsk);
    menu_barwsk = nullptr;
    if (!Surf_LoadFromBMP(arch, &menu_barwsk, knobbmp)) {
        if (menu_barwsk) Surf_Dispose(&menu_barwsk);
        menu_barwsk = nullptr;
        return 0;
    }
    menu_barwidth = barlen;
    return 1;
}

int Menu_Load(CFArchive *arch, const char *name, int width, const char *barbmp, const char *knobbmp,
              int barlen, const char *onbmp, const char *offbmp) {
    // A second description would be appended after the first while its items were numbered
    // from section 0 again.
    if (menu_loaded) return -1;
    if (!name) return 0;
    const int n = CF_Read(arch, menu_text, 0, MENU_MAXTEXT, name);
    if (n < 0) return 0;
    menu_loaded = 1;
    menu_width = width;
    menu_nomem = 0;

    static char names[MENU_MAXSECTIONS][MENU_NAMELEN + 1];
    const int headers = Scan(menu_text, n, false, names);
    const int count = headers < MENU_MAXSECTIONS ? headers : MENU_MAXSECTIONS;
    if (count > 0) {
        menu_stab = static_cast<MenuSection *>(
            Mem_SAlloc(sizeof(MenuSection) * static_cast<unsigned>(count)));
        if (!menu_stab) return 0;
        for (int i = 0; i < count; ++i) {
            std::memset(&menu_stab[i], 0, sizeof(MenuSection));
            std::memcpy(menu_stab[i].name, names[i], sizeof names[i]);
        }
        menu_nsections = static_cast<unsigned char>(count);
        Scan(menu_text, n, true, nullptr);
        if (menu_nomem) return 0;
    }

    menu_barwidth = 0;
    Menu_LoadBar(arch, barbmp, knobbmp, barlen);
    // The switch pictures come as a pair or not at all.
    if (menu_ons) Surf_Dispose(&menu_ons);
    if (menu_offs) Surf_Dispose(&menu_offs);
    menu_ons = menu_offs = nullptr;
    if (onbmp && offbmp && Surf_LoadFromBMP(arch, &menu_ons, onbmp)) {
        if (!Surf_LoadFromBMP(arch, &menu_offs, offbmp)) {
            if (menu_offs) Surf_Dispose(&menu_offs);
            Surf_Dispose(&menu_ons);
            menu_ons = menu_offs = nullptr;
        }
    } else if (menu_ons) {
        Surf_Dispose(&menu_ons);
        menu_ons = nullptr;
    }
    return 1;
}

void MenuLoad_ResetState() {
    menu_stab = nullptr;
    menu_nsections = 0;
    menu_width = 0;
    menu_barsurf = menu_barwsk = nullptr;
    menu_barpw = 0;
    menu_barwidth = 0;
    menu_ons = menu_offs = nullptr;
    menu_loaded = 0;
    std::memset(menu_text, 0, sizeof menu_text);
    menu_nomem = 0;
}

}  // namespace grapher
