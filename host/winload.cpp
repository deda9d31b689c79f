// winload.cpp -- the window as the executable sees it (window.h): the SDL window module is
// loaded at the first Win_Open, from lib/grapher/modules beside the binary's own folder, so a
// headless run never loads SDL or its display libraries.
//
// Only the kernel's word for where the binary is counts (/proc/self/exe): never the working
// directory, argv[0] or the environment, which whoever starts the program could point at a
// module of their own.  The module stays loaded until the process ends.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "host/sdl/winmodule.h"

namespace host {

namespace {

const WinCalls *g_win = nullptr;

const WinHostCalls kHostCalls = {
    Host_QueueKeys,      Host_FlushKeys,       Host_Spin,      Host_Exit,       KeyQ_Pending,
    KeyQ_SetRepeatDelay, KeyQ_ClassifyDown,    Key_LayoutDown, Key_LayoutUp,    Key_LayoutText,
    Key_LayoutSettle,    Key_LayoutReleaseAll, vpc::Display,   vpc::RomFont8x8, vpc::PollStop,
};

// One line, whatever the loader said.
std::string OneLine(const char *text) {
    std::string s = text ? text : "unknown error";
    for (char &c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// PREFIX/lib/grapher/modules/sdlwindow.so for the binary PREFIX/bin/grapher; empty when the
// kernel cannot say.  The kernel's path has no links and no dots: its folder's parent is PREFIX.
std::string ModulePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1) || buf[0] != '/') return "";
    std::string bin(buf, static_cast<std::size_t>(n));
    bin.erase(bin.rfind('/'));
    const std::size_t up = bin.rfind('/');
    const std::string prefix = up == std::string::npos ? "" : bin.substr(0, up);
    return prefix + "/" + kWinModuleDir + "/" + kWinModuleFile;
}

int Load(std::string *error) {
    static WinCalls calls;
    const std::string path = ModulePath();
    if (path.empty()) {
        *error = "cannot find the window module: /proc/self/exe does not name this program";
        return 0;
    }
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        *error = "cannot load the window module: " + OneLine(dlerror());
        return 0;
    }
    auto attach = reinterpret_cast<WinModuleAttach>(dlsym(lib, kWinModuleEntry));
    const WinModuleKey key = WinModule_Key();
    if (!attach) {
        *error =
            "the window module " + path + " is not grapher's (it has no " + kWinModuleEntry + ")";
    } else if (!attach(&key, &kHostCalls, &calls)) {
        *error = "the window module " + path + " belongs to another build of grapher";
    } else {
        g_win = &calls;
        return 1;
    }
    dlclose(lib);
    return 0;
}

}  // namespace

int Win_Open(const HostOptions &opt, std::string *error) {
    if (!g_win && !Load(error)) return 0;
    return g_win->open(opt, error);
}

void Win_Present() {
    if (g_win) g_win->present();
}

void Win_PumpEvents() {
    if (g_win) g_win->pumpEvents();
}

bool Win_WaitKey() { return g_win ? g_win->waitKey() : false; }

void Win_Close() {
    if (g_win) g_win->close();
}

void Win_Abandon() {
    if (g_win) g_win->abandon();
}

}  // namespace host
