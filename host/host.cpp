// host.cpp -- the process entry shared by the grapher executable and the host's test
// programs: options, machine, front end, frame hook, then the program's main.

#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/headless/keyscript.h"
#ifdef GRAPHER_HAVE_SHOT
#include "host/headless/shot.h"
#endif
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

// --shot: the frame at which the input has settled and the picture is written.
std::uint64_t g_shotFrame = 0;

#ifdef GRAPHER_HAVE_SHOT
// Writes the frame just presented and ends the process: 0 when the file is there, 1 (and
// one line) when it could not be written.
[[noreturn]] void TakeShot() {
    ShotSpec spec;
    spec.path = g_opt.shotFile;
    spec.format = g_opt.shotFormat;
    spec.scale = g_opt.scale > 0 ? g_opt.scale : 1;
    spec.aspect = g_opt.aspect;
    std::string error;
    if (!Shot_Write(vpc::Display(), spec, &error)) {
        std::fprintf(stderr, "grapher: %s\n", error.c_str());
        Host_Exit(1);
    }
    Host_Exit(0);
}
#endif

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
    }
#endif
#ifdef GRAPHER_HAVE_SHOT
    if (g_shotFrame != 0 && g_frames >= g_shotFrame) TakeShot();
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
void CloseWindowAtExit() { Win_Abandon(); }
#endif

void Fail(const std::string &msg) { std::fprintf(stderr, "grapher: %s\n", msg.c_str()); }

// Standard input carries a key script only when it is a pipe or a file: a terminal would
// wait for a user who is not coming, /dev/null holds nothing.
bool StdinHoldsScript() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

// Reads standard input to its end (at most kMaxScriptBytes) and parses it as a key script.
int ReadStdinScript(KeyScript *out, std::string *error) {
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::string("cannot read the key script on standard input: ") + std::strerror(errno);
            return 0;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
            *error = "the key script on standard input is larger than " +
                     std::to_string(kMaxScriptBytes) + " bytes";
            return 0;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::string why;
    if (!Script_Parse(text, out, &why)) {
        *error = "standard input: " + why;
        return 0;
    }
    return 1;
}

// What the run types: the -e texts, then the --keys script; headless with neither, the
// script on standard input.  0 with a message for anything bad, and for headless without
// any input (it would only run empty frames to the cap).
int BuildInput(const HostOptions &opt, KeyScript *script, std::string *error) {
    if (!Script_FromTexts(opt.texts, script, error)) return 0;
    if (!opt.keysFile.empty()) {
        KeyScript file;
        if (!Script_Load(opt.keysFile, &file, error)) return 0;
        Script_Append(script, file);
        return 1;
    }
    if (!opt.headless || !opt.texts.empty()) return 1;
    if (!StdinHoldsScript()) {
        *error = "--headless needs input: --keys FILE, -e TEXT, or a key script on standard "
                 "input (a pipe or a file)";
        return 0;
    }
    return ReadStdinScript(script, error);
}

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

int Host_Run(int argc, char **argv, int (*programMain)(), const char *version) {
    std::string error;
    if (!Host_ParseOptions(argc, argv, &g_opt, &error)) {
        Fail(error);
        return 2;
    }
    if (g_opt.help) {
        std::fputs(Host_HelpText(), stdout);
        return 0;
    }
    if (g_opt.version) {
        std::printf("%s\n", version ? version : "grapher");
        return 0;
    }
#ifndef GRAPHER_HAVE_SHOT
    if (!g_opt.shotFile.empty()) {
        Fail("this build cannot write --shot files");
        return 2;
    }
#endif
    KeyScript script;
    if (!BuildInput(g_opt, &script, &error)) {
        Fail(error);
        return 2;
    }
    g_shotFrame = g_opt.shotFile.empty() ? 0 : Script_SettledFrame(script);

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
