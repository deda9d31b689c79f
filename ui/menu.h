// menu.h -- menus built from text descriptions in the archive, and the runtime that draws
// the current section and reacts to keys.  grapher loads no menu, so by default nothing is
// drawn and only Esc (back), "~" and F12 act.
//
// Notes the loader and the runtime rely on:
//  - Every record lives in the static heap and is never freed; only the slider and switch
//    pictures (dynamic-heap surfaces owned by menu_barsurf, menu_barwsk, menu_ons,
//    menu_offs) are replaced.
//  - A description is outside input: at most MENU_MAXTEXT bytes are read and parsed by the
//    count read; a keyword with its value is cut at MENU_MAXPAIR characters, a section name
//    at MENU_NAMELEN (references are cut the same way before comparing); headers after the
//    255th make no section and their items are dropped.
//  - A submenu reference is kept as a flag and a section number beside the command text,
//    and BAR/VAR numbers and LIST entries have fields of their own, so a later TYPE can
//    never make one be read as the other.
#pragma once

#include "gfx/font.h"
#include "gfx/surf.h"
#include "sys/cf.h"

namespace grapher {

enum {
    MENU_UP = 0,
    MENU_DOWN = 1,
    MENU_INC = 2,
    MENU_DEC = 3,
    MENU_ENTER = 4,
    MENU_BACK = 5,
    MENU_STACK = 32,         // depth of the section stack
    MENU_MAXTEXT = 32768,    // bytes of a description that are read
    MENU_MAXPAIR = 2047,     // keyword and value together
    MENU_NAMELEN = 32,       // section names and references
    MENU_MAXSECTIONS = 255,  // menu_nsections is a byte
    MENU_MAXSEGMENT = 1023,  // longest action segment that is run
    MENU_NPARAMS = 9
};

// Item types.
enum { MENU_NORMAL = 0, MENU_BAR = 1, MENU_ONOFF = 2, MENU_VAR = 3, MENU_LIST = 4 };
// Keyword indexes of menu_params.
enum {
    MENU_P_NAME = 0,
    MENU_P_TYPE,
    MENU_P_ACTION,
    MENU_P_ALT,
    MENU_P_VREF,
    MENU_P_BAR,
    MENU_P_VAR,
    MENU_P_LIST,
    MENU_P_HIDDEN
};

struct MenuListEntry {
    char *label;
    char *action;
    MenuListEntry *next;
};

struct MenuAltLine {
    char *text;
    MenuAltLine *next;
};

struct MenuItem {
    char *name;
    int type;
    int sel;   // LIST: selected entry
    int last;  // LIST: index of the last entry
    int hidden;
    char *action;  // command text; null when the item has none
    int sub;       // 1 when the item opens section subsec (then action is null)
    int subsec;
    int *params;          // BAR, VAR: {min, max, step}; null until three integers parsed
    MenuListEntry *list;  // LIST: the first entry; null until a complete pair parsed
    char *vref;           // registry variable, without '$'
    MenuAltLine *alt;     // help text, one record per wrapped line
    MenuItem *next;
};

struct MenuSection {
    char name[MENU_NAMELEN + 1];
    int cur;
    int count;
    MenuItem *first;
};

// ---- loaded description -------------------------------------------------------------------
// The section table in file order (a section's number is its index), in the static heap.
extern MenuSection *menu_stab;
// Sections in menu_stab.
extern unsigned char menu_nsections;
// Width of the menu column in pixels.
extern int menu_width;
// The slider's track and its knob, dynamic-heap surfaces owned by these variables.
extern Surface *menu_barsurf, *menu_barwsk;
// Width of one end cap of the track.
extern int menu_barpw;
// Length of the track's middle part; 0 when there is no slider picture.
extern int menu_barwidth;
// The switch pictures for on and off: both set or both null.
extern Surface *menu_ons, *menu_offs;
// The keywords of a description, in the order of the MENU_P_ indexes.
extern const char *const menu_params[MENU_NPARAMS];
// Non-zero once Menu_Load has read a description; a second load is refused.
extern int menu_loaded;

// ---- runtime ---------------------------------------------------------------------------
// Stack of section numbers: entry 0 is the top menu, each submenu entered pushes its own.
extern unsigned char menu_stree[MENU_STACK];
// Top of menu_stree: the current section is menu_stree[menu_streepos].
extern unsigned char menu_streepos;
// The frame loop gives the keys to the menu only while this is non-zero (nothing clears it).
extern int menu_ison;
// Left edge of the menu column in pixels (Menu_VidApply centres it).
extern int menu_x;
// Fonts of normal and greyed items and values, the selected item, the help text; null: 8x8.
extern Font *menu_font_std, *menu_font_h, *menu_font_alt;
// Colours of normal items and values, the selected item, greyed items and the help text.
extern int menu_fontcolor_std, menu_fontcolor_h, menu_fontcolor_hidden, menu_fontcolor_alt;

// Every menu global, runtime and loader, back at its program-start value: nothing loaded,
// the menu on, every font null and every colour 0.  Pictures are not released: on a live
// heap dispose of them first (their owner slots are these globals).
void Menu_ResetState();
// The loader's half of Menu_ResetState.
void MenuLoad_ResetState();

// Reads the description name from arch (at most MENU_MAXTEXT bytes), sets menu_width,
// builds sections and items, then loads the slider and switch pictures (missing pictures
// are not reported).  1 built; 0 the text cannot be read or the static heap ran out (what
// was built stays); -1 refused because a description is already loaded.
int Menu_Load(CFArchive *arch, const char *name, int width, const char *barbmp, const char *knobbmp,
              int barlen, const char *onbmp, const char *offbmp);
// Upper-cases keyword in place, cuts it at its first space; its index in menu_params or -1.
int Menu_TXT2Par(char *keyword);
// Applies one value to an item.  1 applied; 0 an index outside 0-8, an unknown TYPE text,
// an ACTION naming no section, BAR/VAR without three integers, a LIST without a complete
// pair, or no item.
int Menu_Par(int index, const char *value, MenuItem *item);
// Number of the first section named name (compared on its first 32 characters), or -1.
int Menu_Section2int(const char *name);
// Builds the slider track from the cap picture and loads the knob.  1, or 0 when either
// picture cannot be loaded, barlen is negative or the track cannot be made; the temporary
// cap surface is released on every path.
int Menu_LoadBar(CFArchive *arch, const char *barbmp, const char *knobbmp, int barlen);

// Draws the current section into vid_buf, then its selected item's help text.
void Menu_Draw();
void Menu_DrawAlt();
void Menu_GetKeyEvents();
// 0 up, 1 down, 2 increase, 3 decrease, 4 enter, 5 back; other values do nothing.  Without a
// menu only back acts; back at the top level ends the program with exit(0).
void Menu_Cmd(int cmd);
// Runs the '|'-separated segments of text: which 0 the enter segments, 1 the adjust
// segments (those starting with a backquote), any other value both.
void Menu_Action(const char *text, int which);
MenuItem *Menu_FindItem(int section, int index);                // null when there is none
MenuListEntry *Menu_FindList(const MenuItem *item, int index);  // null when there is none
// Centres the menu column in the current width.
void Menu_VidApply();
// The current section number and its selection; -1 without a loaded menu.
int Menu_CurrS();
int Menu_CurrPos();

}  // namespace grapher
