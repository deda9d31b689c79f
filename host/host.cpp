// host.cpp -- the process entry shared by the grapher executable and the host's test
// programs: options, machine, front end, frame hook, then the program's main.

#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/headless/keyscript.h"
#include "host/keyqueue.h"
#include "host/keytable.h"
#include "host/options.h"
#include "pc/machine.h"
#ifdef GRAPHER_HAVE_SDL
#include "host/sdl/window.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define GRAPHER_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAPHER_HOST_ASAN 1
#endif
#endif
#ifdef GRAPHER_HOST_ASAN
// The desktop libraries that SDL loads (D-Bus) keep allocations of their own past exit;
// they are not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace host {

namespace {

HostOptions g_opt;
std::uint64_t g_frames = 0;
bool g_window = false;

bool g_exiting = false;

// Runs inside every Plat_FramePresented, after the machine has delivered its pending keys.
// Once the host has begun to end the process, frames that the exit handler may still
// present are let through untouched, so exit is never entered twice.
void OnFrame() {
    if (g_exiting) return;
    ++g_frames;
#ifdef GRAPHER_HAVE_SDL
    if (g_window) {
        Win_Present();
        Win_PumpEvents();
        Host_FrameKeys();
    }
#endif
    if (g_opt.maxFrames != 0 && g_frames >= g_opt.maxFrames) Host_Exit(124);
    Script_Feed(g_frames);
}

// The BIOS waits for a keystroke between frames: the script's next keys come now; in the
// window the user's keys are awaited.  false: no key can come any more.
bool OnKeyWait() {
    if (Script_FeedNext()) return true;
#ifdef GRAPHER_HAVE_SDL
    if (g_window) return Win_WaitKey();
#endif
    return false;
}

#ifdef GRAPHER_HAVE_SDL
void CloseWindowAtExit() {
    Win_Abandon();
    if (KeyQ_Dropped() > 0)
        std::fprintf(stderr, "grapher: %llu key presses were lost (the key queue was full)\n",
                     static_cast<unsigned long long>(KeyQ_Dropped()));
}
#endif

void Fail(const std::string &msg) { std::fprintf(stderr, "grapher: %s\n", msg.c_str()); }

}  // namespace

std::uint64_t Host_Frames() { return g_frames; }

void Host_Exit(int status) {
    g_exiting = true;
    std::exit(status);
}

void Host_DeliverKeys() {
    for (;;) {
        std::size_t before = vpc::PendingScans();
        vpc::DeliverInterrupts();
        std::size_t after = vpc::PendingScans();
        if (after == 0 || after >= before) return;
    }
}

namespace {

int Hand(const std::vector<std::uint8_t> &bytes) {
    for (std::uint8_t b : bytes) vpc::QueueScan(b);
    if (!bytes.empty()) Host_DeliverKeys();
    return static_cast<int>(bytes.size());
}

}  // namespace

void Host_QueueKeys(const std::vector<std::uint8_t> &bytes) {
    KeyQ_Push(bytes.data(), static_cast<int>(bytes.size()));
}

int Host_FrameKeys() {
    std::vector<std::uint8_t> bytes;
    KeyQ_NextFrame(&bytes);
    return Hand(bytes);
}

int Host_FlushKeys() {
    std::vector<std::uint8_t> bytes;
    KeyQ_TakeAll(&bytes);
    return Hand(bytes);
}

int Host_Run(int argc, char **argv, int (*programMain)()) {
    std::string error;
    if (!Host_ParseOptions(argc, argv, &g_opt, &error)) {
        Fail(error);
        return 2;
    }
    if (g_opt.help) {
        std::fputs(Host_HelpText(), stdout);
        return 0;
    }
    KeyScript script;
    if (!g_opt.keysFile.empty() && !Script_Load(g_opt.keysFile, &script, &error)) {
        Fail(error);
        return 2;
    }

    KeyQ_Reset();
    Key_LayoutReset(g_opt.keymap);

    vpc::Config cfg;
    cfg.clock = g_opt.headless ? vpc::ClockKind::Virtual : vpc::ClockKind::Real;
    vpc::Reset(cfg);

    g_window = false;
    if (!g_opt.headless) {
#ifdef GRAPHER_HAVE_SDL
        if (!Win_Open(g_opt, &error)) {
            Fail(error + "; try --headless");
            return 2;
        }
        g_window = true;
        // Registered before the program's own exit handler, so it runs after it.
        std::atexit(CloseWindowAtExit);
#else
        Fail("this build has no window; try --headless");
        return 2;
#endif
    }

    Script_Start(script);
    g_frames = 0;
    vpc::SetFrameHook(OnFrame);
    vpc::SetKeyWaitHook(OnKeyWait);
    return programMain();
}

}  // namespace host
