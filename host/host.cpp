// host.cpp -- the process entry shared by the grapher executable and the host's test
// programs: options, machine, front end, frame hook, then the program's main.

#include "host/host.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
bool g_started = false;  // the program's main has been called

// The installed data folder: share/grapher beside the binary's bin/, wherever the prefix is.
// The kernel knows where the binary is; argv[0] serves where /proc does not answer.
std::string DataFolder(const char *argv0) {
    std::string exe;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        exe.assign(buf, static_cast<std::size_t>(n));
    } else if (argv0 && std::strchr(argv0, '/')) {
        exe = argv0;
    } else {
        return "";
    }
    std::size_t slash = exe.rfind('/');
    std::string bin = slash == 0 ? "/" : exe.substr(0, slash);
    return bin + "/../share/grapher";
}

// SIGINT, SIGTERM and SIGHUP only leave a note for the machine, which passes it on at its
// next poll point (OnStop), where the program can be ended through its exit path.  A second
// signal while the first is still on its way ends the process at once: for a program held
// up where nothing polls, such as a read from a FIFO whose writer never writes.
volatile std::sig_atomic_t g_signals = 0;

void OnSignal(int sig) {
    if (g_signals++ > 0) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    vpc::RequestStop(sig);
}

void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &sa, nullptr);
    }
}

// Headless, a signal ends the program with 128 + its number, as the shell reports a
// process killed by it, but through the exit path; the window ends as when it is closed.
void OnStop(int sig) {
    if (g_exiting) return;
    Host_Exit(g_window ? 0 : 128 + sig);
}

// The report has no line break of its own; on a terminal the prompt would follow it on the
// same line.  Registered before the program's exit handler, so it runs after the report.
void EndReportLine() {
    if (g_started && isatty(STDOUT_FILENO)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void OutOfMemory(const char *what) {
    std::fprintf(stderr, "grapher: out of memory: cannot get %s\n", what);
}

// What the host is allocating for, named when the heap says no.  The host's allocations end
// the process right where they fail, with one line and status 1 (through the exit path, so
// a program that runs prints its report): a bad_alloc thrown at the limit could not even
// allocate itself, and would abort.
const char *g_needFor = "the host options";

void NoMemory() {
    static bool once = false;
    if (once) _exit(1);  // the exit path itself ran out
    once = true;
    std::fprintf(stderr, "grapher: out of memory: cannot get the memory for %s\n", g_needFor);
    std::exit(1);
}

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
    vpc::PollStop();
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

bool Host_Spin() {
    static const bool spin = [] {
        const char *v = std::getenv("GRAPHER_SPIN");
        return v && *v && std::string(v) != "0";
    }();
    return spin;
}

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
    std::set_new_handler(NoMemory);
    std::string error;
    if (!Host_ParseOptions(argc, argv, &g_opt, &error)) {
        Fail(error);
        return 2;
    }
    if (g_opt.help) {
        std::fputs(Host_HelpText(), stdout);
        return 0;
    }
    g_needFor = "the key script";
    KeyScript script;
    if (!g_opt.keysFile.empty() && !Script_Load(g_opt.keysFile, &script, &error)) {
        Fail(error);
        return 2;
    }

    KeyQ_Reset();
    Key_LayoutReset(g_opt.keymap);

    vpc::Config cfg;
    cfg.clock = g_opt.headless ? vpc::ClockKind::Virtual : vpc::ClockKind::Real;
    cfg.pollWait = !Host_Spin();
    g_needFor = "the machine";
    cfg.dataDir = DataFolder(argc > 0 ? argv[0] : nullptr);
    if (!vpc::Reset(cfg)) {
        OutOfMemory(vpc::Shortage());
        return 1;
    }
    CatchStopSignals();

    g_needFor = "the window";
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
    vpc::SetStopHook(OnStop);
    std::atexit(EndReportLine);
    g_needFor = "the frames";
    g_started = true;
    return programMain();
}

}  // namespace host
