// winmodule.h -- the seam between the executable and the SDL window module (sdlwindow.so),
// which only a window run loads, so headless runs never map SDL and its display libraries.
//
// The module is the window (window.cpp) with the stateless helpers it uses; whatever it
// needs of the executable's state (the key queue, the layout, the machine) it reaches
// through WinHostCalls, handed over when the module is attached, and it is linked with
// nothing left undefined.  A new call of window.cpp into the executable is one member here,
// one line in winload.cpp's table and one forwarder in winmodule.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/options.h"
#include "host/sdl/window.h"
#include "pc/machine.h"

namespace host {

// Raised whenever either table below changes shape: a module built for another table is
// refused, never called.
constexpr int kWinModuleAbi = 2;

// The module file, found only beside the running binary: BIN/../lib/grapher/modules/.
constexpr const char *kWinModuleDir = "lib/grapher/modules";
constexpr const char *kWinModuleFile = "sdlwindow.so";

// The one symbol the module exports.
constexpr const char *kWinModuleEntry = "grapher_window_attach";

// The executable's functions the window calls.
struct WinHostCalls {
    decltype(&Host_QueueKeys) queueKeys;
    decltype(&Host_FlushKeys) flushKeys;
    decltype(&Host_Spin) spin;
    void (*exit)(int);  // Host_Exit, which never returns
    decltype(&KeyQ_Pending) keysPending;
    decltype(&KeyQ_SetRepeatDelay) setRepeatDelay;
    decltype(&KeyQ_ClassifyDown) classifyDown;
    decltype(&Key_LayoutDown) layoutDown;
    decltype(&Key_LayoutUp) layoutUp;
    decltype(&Key_LayoutText) layoutText;
    decltype(&Key_LayoutSettle) layoutSettle;
    decltype(&Key_LayoutReleaseAll) layoutReleaseAll;
    decltype(&vpc::Display) display;
    decltype(&vpc::RomFont8x8) romFont;
    decltype(&vpc::PollStop) pollStop;
};

// The window's functions (window.h).
struct WinCalls {
    decltype(&Win_Open) open;
    decltype(&Win_Present) present;
    decltype(&Win_PumpEvents) pumpEvents;
    decltype(&Win_WaitKey) waitKey;
    decltype(&Win_Close) close;
    decltype(&Win_Abandon) abandon;
};

// What the module checks before it takes the host's table: the version above and the sizes
// of the records that cross, so a module of another build is refused rather than misread.
struct WinModuleKey {
    int abi;
    std::size_t hostCalls, winCalls, options, text;
};

inline WinModuleKey WinModule_Key() {
    return {kWinModuleAbi, sizeof(WinHostCalls), sizeof(WinCalls), sizeof(HostOptions),
            sizeof(std::string)};
}

// The entry's type: 1 and *out filled when key matches the module's own, else 0.
using WinModuleAttach = int (*)(const WinModuleKey *key, const WinHostCalls *host, WinCalls *out);

}  // namespace host
