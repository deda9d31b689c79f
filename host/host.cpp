// host.cpp -- the process entry shared by the grapher executable and the host's test
// programs: options, machine, front end, frame hook, then the program's main.

#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/outfile.h"
#include "common/procio.h"
#include "host/headless/keyscript.h"
#ifdef GRAPHER_HAVE_SHOT
#include "host/headless/shot.h"
#endif
#include "host/keyqueue.h"
#include "host/keyrecord.h"
#include "host/keytable.h"
#include "host/options.h"
#ifdef GRAPHER_HAVE_RECORD
#include "host/record.h"
#endif
#include "host/render.h"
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
// up where nothing polls, such as a read from a FIFO whose writer never writes.  The handler
// runs with every other signal held off, so a third one waits for the cleanup.
volatile std::sig_atomic_t g_signals = 0;

void OnSignal(int sig) {
    if (g_signals++ == 0) {
        vpc::RequestStop(sig);
        return;
    }
    common::Out_RemoveTemporaries();  // a screenshot cut short leaves nothing behind
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    std::raise(sig);  // pending until it is let through here
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig);
}

void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigfillset(&sa.sa_mask);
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

// --shot, and --record headless: the frame at which the input is done (0: neither), and from
// the frame before it on what the display showed, to find the first frame at which the
// picture has settled: there the shot is written and the recording ends.
std::uint64_t g_settleFrame = 0;
RenderSeen g_settleSeen;
int g_settleSame = 0;           // frames in a row shown as the one before them
double g_settleDeadline = 0.0;  // the machine's clock at which the picture counts as settled anyway

// A picture has settled when a frame shows what the two before it showed (a console that
// slides or a cursor that blinks has not yet); a picture that never settles (a curve moving
// with $time) is taken 10 s of the machine's clock after the input, or 700 frames after it
// for a program that never waits for the display and so never moves that clock on.
constexpr double kSettleWaitSeconds = 10.0;
constexpr std::uint64_t kSettleWaitFrames = 700;

// Whether the frame just presented is the settled one: the one place that rule is kept, for
// the shot and the recording alike.  Frames are compared from the one before g_settleFrame
// on, the first that can show the last key's doing, so the three compared frames all come
// after the input.
bool Settled() {
    if (g_settleFrame == 0 || g_frames + 1 < g_settleFrame) return false;
    g_settleSame = Render_Changed(vpc::Display(), &g_settleSeen) ? 0 : g_settleSame + 1;
    if (g_frames < g_settleFrame) return false;
    if (g_frames == g_settleFrame) g_settleDeadline = vpc::ClockSeconds() + kSettleWaitSeconds;
    return g_settleSame >= 2 || vpc::ClockSeconds() >= g_settleDeadline ||
           g_frames >= g_settleFrame + kSettleWaitFrames;
}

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
#ifdef GRAPHER_HAVE_RECORD
    if (Rec_Taking()) Rec_Frame(vpc::Display(), vpc::ClockSeconds());
#endif
#ifdef GRAPHER_HAVE_SDL
    if (g_window) {
        Win_Present();
        Win_PumpEvents();
        Host_FrameKeys();
    }
#endif
    if (Settled()) {
#ifdef GRAPHER_HAVE_SHOT
        if (!g_opt.shotFile.empty()) TakeShot();
#endif
        Host_Exit(0);  // a headless recording ends here, and is written on the way out
    }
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
    std::fputs(KeyQ_DroppedMessage().c_str(), stderr);
}
#endif

#ifdef GRAPHER_HAVE_RECORD
// The recordings are written on the way out, however the run ends; registered before the
// report's line end, so their lines come after the report.
void FinishRecordingAtExit() { Rec_Finish(vpc::ClockSeconds()); }
#endif

void WriteKeysAtExit() { KeyRec_Write(g_opt.recordKeysFile, g_frames, stderr); }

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
            *error = std::string("cannot read the key script on standard input: ") +
                     std::strerror(errno);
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
        *error =
            "--headless needs input: --keys FILE, -e TEXT, or a key script on standard "
            "input (a pipe or a file)";
        return 0;
    }
    return ReadStdinScript(script, error);
}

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

int Hand(const std::vector<std::uint8_t> &bytes, bool betweenFrames) {
    Host_ToController(bytes.data(), static_cast<int>(bytes.size()), betweenFrames);
    if (!bytes.empty()) Host_DeliverKeys();
    return static_cast<int>(bytes.size());
}

}  // namespace

void Host_ToController(const std::uint8_t *bytes, int n, bool betweenFrames) {
    const std::uint64_t frame = vpc::FramesPresented() + (betweenFrames ? 1 : 0);
    for (int i = 0; i < n; ++i) {
        KeyRec_Byte(frame, bytes[i]);
        vpc::QueueScan(bytes[i]);
    }
}

void Host_QueueKeys(const std::vector<std::uint8_t> &bytes) {
    KeyQ_Push(bytes.data(), static_cast<int>(bytes.size()));
}

int Host_FrameKeys() {
    std::vector<std::uint8_t> bytes;
    KeyQ_NextFrame(&bytes);
    return Hand(bytes, false);
}

int Host_FlushKeys() {
    std::vector<std::uint8_t> bytes;
    KeyQ_TakeAll(&bytes);
    return Hand(bytes, true);
}

int Host_Run(int argc, char **argv, int (*programMain)(), const char *version) {
    std::set_new_handler(NoMemory);
    std::string error;
    if (!Host_ParseOptions(argc, argv, &g_opt, &error)) {
        Fail(error);
        return 2;
    }
    // As the tools answer: an answer that did not arrive (a full disk, a closed pipe) is
    // said on standard error and ends 1.
    if (g_opt.help) {
        std::fputs(Host_HelpText(), stdout);
        return common::Proc_Finish("grapher", 0);
    }
    if (g_opt.version) {
        std::printf("%s\n", version ? version : "grapher");
        return common::Proc_Finish("grapher", 0);
    }
#ifndef GRAPHER_HAVE_SHOT
    if (!g_opt.shotFile.empty()) {
        Fail("this build cannot write --shot files");
        return 2;
    }
#endif
#ifndef GRAPHER_HAVE_RECORD
    if (!g_opt.recordFile.empty()) {
        Fail("this build cannot write --record files");
        return 2;
    }
#endif
    g_needFor = "the key script";
    KeyScript script;
    if (!BuildInput(g_opt, &script, &error)) {
        Fail(error);
        return 2;
    }
    const bool settles = !g_opt.shotFile.empty() || (g_opt.headless && !g_opt.recordFile.empty());
    g_settleFrame = settles ? Script_SettledFrame(script) : 0;
    g_settleSeen = RenderSeen();
    g_settleSame = 0;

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

#ifdef GRAPHER_HAVE_RECORD
    if (!g_opt.recordFile.empty()) {
        Rec_Start(g_opt.recordFile, stderr);
        std::atexit(FinishRecordingAtExit);
    }
#endif
    if (!g_opt.recordKeysFile.empty()) {
        KeyRec_Start(stderr);
        std::atexit(WriteKeysAtExit);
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
