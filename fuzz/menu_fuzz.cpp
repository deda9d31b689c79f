// menu_fuzz.cpp -- the menu loader on arbitrary descriptions (part 0 of the input; parts 1-4,
// when given, replace the slider cap, knob and switch pictures), then draws and a run of
// menu commands chosen by the input's last bytes, actions and all.  Back at the top level
// ends the program: that ends the input here.
#include <cstdint>
#include <string>

#include "fuzz/program_boot.h"
#include "ui/menu.h"

namespace {

std::string Slurp(const std::string &path) {
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    std::fclose(f);
    return out;
}

std::string pics[4];
const char *const kPicNames[4] = {"cap.bmp", "knob.bmp", "on.bmp", "off.bmp"};
std::int32_t g_vol, g_cnt, g_snd;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    std::freopen("/dev/null", "w", stdout);
    for (int i = 0; i < 4; ++i) pics[i] = Slurp(std::string(GRAPHER_SOURCE_DIR "/tests/data/menu/") + kPicNames[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 40000) return -1;
    std::vector<std::string> parts = fuzz::Split(data, size, 5);
    if (!fuzz::BootProgram()) std::abort();
    // The menu as at start-up, then text colours apart from the cleared background's 0.
    Menu_ResetState();
    menu_fontcolor_std = 15;
    menu_fontcolor_h = 14;
    menu_fontcolor_hidden = 8;
    menu_fontcolor_alt = 7;
    VR_New("volume", VR_INT, &g_vol);
    VR_New("count", VR_INT, &g_cnt);
    VR_New("sound", VR_INT, &g_snd);
    g_vol = g_cnt = g_snd = 0;
    std::vector<std::pair<std::string, std::string>> entries = {{"m.txt", parts[0]}};
    for (int i = 0; i < 4; ++i) entries.push_back({kPicNames[i], i + 1 < static_cast<int>(parts.size()) ? parts[i + 1] : pics[i]});
    if (!fuzz::WriteFile("t.cf", fuzz::MakeArchive(entries))) std::abort();
    if (CF_Load(&cf, "t.cf") != 1) std::abort();
    const int width = 40 + (size ? data[size - 1] : 0);
    const int barlen = size > 1 ? data[size - 2] % 120 : 60;

    fuzz::in_tool = true;
    try {
        if (Menu_Load(&cf, "m.txt", width, "cap.bmp", "knob.bmp", barlen, "on.bmp", "off.bmp") == 1) {
            if (Menu_Load(&cf, "m.txt", width, nullptr, nullptr, 0, nullptr, nullptr) != -1) std::abort();
            Menu_VidApply();
            Menu_Draw();
            // Commands: the last bytes of the input, three bits each, after a fixed opening.
            static const int opening[] = {MENU_DOWN, MENU_INC, MENU_ENTER, MENU_DEC, MENU_UP, MENU_DOWN, MENU_ENTER};
            std::vector<int> cmds(std::begin(opening), std::end(opening));
            for (std::size_t i = size > 24 ? size - 24 : 0; i + 2 < size; ++i) cmds.push_back(data[i] % 7);
            for (int c : cmds) {
                Menu_Cmd(c);
                if (Menu_CurrS() >= menu_nsections && menu_nsections) std::abort();
                Menu_Draw();
                Menu_DrawAlt();
            }
            MenuItem *it = Menu_FindItem(Menu_CurrS(), Menu_CurrPos());
            if (it) Menu_FindList(it, it->sel);
            // The same keys through the keyboard, one frame of the loop each.
            Vid_SetMode(0);
            Menu_VidApply();
            for (std::uint8_t k : {0x50, 0x4D, 0x1C, 0x48, 0x4B}) {
                vpc::QueueScan(k);
                vpc::QueueScan(static_cast<std::uint8_t>(k | 0x80));
                vpc::DeliverInterrupts();
                Menu_GetKeyEvents();
                Menu_Draw();
            }
        }
    } catch (const fuzz::ToolExit &) {
    }
    fuzz::in_tool = false;
    if (cf.state == CF_OPEN) CF_Close(&cf);
    fuzz::ClearScratch();
    return 0;
}
