// mcon_probe_main.cpp -- a text-mode program run under the real host entry for the window
// test: it paints the 80 x 25 screen with the text-mode routines and echoes BIOS keys.
//
// The screen: DAC entries 1, 12, 14 and 15 set to known colours; every cell a space on
// blue (attribute 1Fh); "grapher text mode" in yellow on blue at column 2 of row 1; 85 full
// blocks in red on blue from column 0 of row 5, so row 5 is full, row 6 holds 5 of them and
// the cursor sits at column 5 of row 6.  Then it presents frames, printing "key XXXX" for
// every keystroke read with MReadKey, and ends with exit(0) on Esc.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "sys/platform.h"
#include "ui/mcon.h"

namespace {

void SetDac(int index, int r, int g, int b) {
    grapher::Plat_Out8(0x3C8, static_cast<std::uint8_t>(index));
    grapher::Plat_Out8(0x3C9, static_cast<std::uint8_t>(r));
    grapher::Plat_Out8(0x3C9, static_cast<std::uint8_t>(g));
    grapher::Plat_Out8(0x3C9, static_cast<std::uint8_t>(b));
}

int ProbeMain() {
    using namespace grapher;
    SetDac(1, 0, 0, 40);
    SetDac(12, 63, 8, 8);
    SetDac(14, 8, 63, 16);
    SetDac(15, 63, 63, 63);
    MCON_TEXT_ATTR = 0x1F;
    MCls();
    MCON_TEXT_ATTR = 0x1E;
    MPrint(2, 1, "grapher text mode");
    MCON_TEXT_ATTR = 0x1C;
    MPrint(0, 5, std::string(85, '\xDB').c_str());
    std::printf("probe ready %d %d\n", MCON_CUR_X, MCON_CUR_Y);
    std::fflush(stdout);
    for (;;) {
        Plat_FramePresented();
        while (MGetKey() != 0) {
            const int k = MReadKey();
            std::printf("key %04x\n", k);
            std::fflush(stdout);
            if (k == 0x011B) std::exit(0);
        }
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

}  // namespace

int main(int argc, char **argv) { return host::Host_Run(argc, argv, ProbeMain); }
