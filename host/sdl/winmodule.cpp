// winmodule.cpp -- the window module's entry: takes the executable's table of calls and
// serves the host and machine functions window.cpp calls through it.
//
// Built only into sdlwindow.so, with hidden visibility: these forwarders and the window's
// own functions bind inside the module and never meet the executable's of the same names.

#include <cstdlib>

#include "host/sdl/winmodule.h"

namespace host {

namespace {

const WinHostCalls *g_host = nullptr;

}  // namespace

void Host_QueueKeys(const std::vector<std::uint8_t> &bytes) { g_host->queueKeys(bytes); }
int Host_FlushKeys() { return g_host->flushKeys(); }
bool Host_Spin() { return g_host->spin(); }
void Host_Exit(int status) {
    g_host->exit(status);
    std::abort();  // the executable's Host_Exit does not come back
}
std::size_t KeyQ_Pending() { return g_host->keysPending(); }
void KeyQ_SetRepeatDelay(unsigned ms) { g_host->setRepeatDelay(ms); }
KeyDown KeyQ_ClassifyDown(int key, bool repeat, std::uint32_t ms) {
    return g_host->classifyDown(key, repeat, ms);
}
void Key_LayoutDown(int usage, std::vector<std::uint8_t> *out) { g_host->layoutDown(usage, out); }
void Key_LayoutUp(int usage, std::vector<std::uint8_t> *out) { g_host->layoutUp(usage, out); }
void Key_LayoutText(const char *utf8, std::vector<std::uint8_t> *out) {
    g_host->layoutText(utf8, out);
}
void Key_LayoutSettle(std::vector<std::uint8_t> *out) { g_host->layoutSettle(out); }
int Key_LayoutReleaseAll(std::vector<std::uint8_t> *out) { return g_host->layoutReleaseAll(out); }

}  // namespace host

namespace vpc {

DisplayState Display() { return host::g_host->display(); }
const std::uint8_t *RomFont8x8() { return host::g_host->romFont(); }
void PollStop() { host::g_host->pollStop(); }

}  // namespace vpc

extern "C" __attribute__((visibility("default"))) int grapher_window_attach(
    const host::WinModuleKey *key, const host::WinHostCalls *calls, host::WinCalls *out) {
    const host::WinModuleKey own = host::WinModule_Key();
    if (!key || !calls || !out || key->abi != own.abi || key->hostCalls != own.hostCalls ||
        key->winCalls != own.winCalls || key->options != own.options || key->text != own.text)
        return 0;
    host::g_host = calls;
    *out = {host::Win_Open,    host::Win_Present, host::Win_PumpEvents,
            host::Win_WaitKey, host::Win_Close,   host::Win_Abandon};
    return 1;
}
