// menu.cpp -- the menu runtime's key sweep and commands; without a loaded menu only the
// back command (which ends the program at the top level) and the console keys act.
#include "ui/menu.h"

#include <cstdlib>

#include "gfx/vid.h"
#include "ui/console.h"
#include "ui/key.h"

namespace grapher {

unsigned char menu_stree[MENU_STACK];
unsigned char menu_streepos = 0;
int menu_ison = 1;
int menu_x = 0;
int menu_width = 0;
int menu_loaded = 0;

void Menu_Draw() {
    if (!menu_loaded) return;
}

void Menu_Cmd(int cmd) {
    switch (cmd) {
    case MENU_BACK:
        if (menu_streepos == 0) std::exit(0);
        --menu_streepos;
        break;
    default:
        // Moving, adjusting and entering need a loaded menu.
        break;
    }
}

void Menu_GetKeyEvents() {
    for (int code = 0; code < KEY_NCODES; ++code) {
        const int f = key_keytab[code];
        key_keytab[code] = 0;
        if (f != 1) continue;
        switch (code) {
        case 0x01: Menu_Cmd(MENU_BACK); break;
        case 0x1C: Menu_Cmd(MENU_ENTER); break;
        case 0x29: Con_OpenClose(); break;
        case 0x48: Menu_Cmd(MENU_UP); break;
        case 0x49: Menu_Cmd(MENU_INC); break;
        case 0x4B: Menu_Cmd(MENU_DEC); break;
        case 0x4D: Menu_Cmd(MENU_INC); break;
        case 0x50: Menu_Cmd(MENU_DOWN); break;
        case 0x51: Menu_Cmd(MENU_DEC); break;
        case 0x58:
            vid_prtscr = 1;
            Con_OpenClose();
            break;
        default: break;
        }
    }
}

void Menu_VidApply() {
    if (!menu_loaded) return;  // no column to centre
    menu_x = (vid_buf.w - menu_width) / 2;
}

}  // namespace grapher
