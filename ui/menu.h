// menu.h -- the menu runtime: drawing the current section and the menu's key sweep.
// With no menu loaded nothing is drawn and only Esc (back), "~" and F12 act.
#pragma once

namespace grapher {

enum {
    MENU_UP = 0,
    MENU_DOWN = 1,
    MENU_INC = 2,
    MENU_DEC = 3,
    MENU_ENTER = 4,
    MENU_BACK = 5,
    MENU_STACK = 32
};

extern unsigned char menu_stree[MENU_STACK];
extern unsigned char menu_streepos;
extern int menu_ison;
extern int menu_x;
extern int menu_width;
// Non-zero once a menu description has been loaded; grapher loads none.
extern int menu_loaded;

void Menu_Draw();
void Menu_GetKeyEvents();
// 0 up, 1 down, 2 increase, 3 decrease, 4 enter, 5 back; other values do nothing.  Back at
// the top level ends the program with exit(0).
void Menu_Cmd(int cmd);
// Centres the menu column in the current width.
void Menu_VidApply();

}  // namespace grapher
