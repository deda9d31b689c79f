// e2e_faults_test.cpp -- the real grapher binary under faults of its surroundings: data files
// and key scripts that are FIFOs, folders or devices, an installed copy finding its data,
// signals (also two at once and unusual ones while a shot is written), a pipe whose reader
// left, a closed stdout, a terminal, and tight address space (also at start, in 4 KiB steps).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kGrapher[] = GRAPHER_BIN_DIR "/grapher";
const std::regex kReport("[0-9]+,[0-9a-f]+");

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void Write(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A scratch directory, removed afterwards.
struct Scratch {
    fs::path path;
    Scratch() {
        char tmpl[] = "/tmp/faultsXXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // A run directory of its own: the built archive and the two scripts.
    fs::path RunDir(const std::string &name) const {
        fs::path d = path / name;
        fs::create_directories(d);
        for (const char *f : {"c.cf", "a.cfg", "a2.cfg"})
            fs::copy_file(fs::path(GRAPHER_RUN_DIR) / f, d / f);
        return d;
    }
};

struct Proc {
    bool exited = false;
    int code = -1;    // exit status when exited
    int signal = 0;   // the signal that ended it otherwise
    bool timedOut = false;
    std::string out, err;
};

struct SpawnOptions {
    int stdoutFd = -2;          // -2: captured; -1: closed; else this descriptor
    rlim_t addressSpace = 0;    // RLIMIT_AS, 0 for none
    rlim_t fileSize = 0;        // RLIMIT_FSIZE, 0 for none
    double guardSeconds = 30;   // a hang ends here with SIGKILL: the guard, not the assertion
    std::function<void(pid_t)> whileRunning;
    int serial = 0;             // names the output files: set it when spawning from threads
    std::vector<std::pair<std::string, std::string>> env;  // set in the child
};

// Runs argv in dir with stdin from /dev/null and DISPLAY unset.
Proc Spawn(const std::vector<std::string> &argv, const fs::path &dir, const SpawnOptions &o = {}) {
    static int serial = 0;
    const int n = o.serial ? o.serial : ++serial;
    const fs::path out = dir.parent_path() / ("out" + std::to_string(n));
    const fs::path err = dir.parent_path() / ("err" + std::to_string(n));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(121);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        if (o.stdoutFd == -2) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
        } else if (o.stdoutFd == -1) {
            close(1);
        } else {
            dup2(o.stdoutFd, 1);
        }
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fe, 2);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1}) signal(s, SIG_DFL);
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);  // SIGQUIT would dump a core
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const auto &kv : o.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        if (o.addressSpace) {
            struct rlimit rl = {o.addressSpace, o.addressSpace};
            setrlimit(RLIMIT_AS, &rl);
        }
        if (o.fileSize) {
            struct rlimit rl = {o.fileSize, o.fileSize};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        execv(args[0], args.data());
        _exit(122);
    }
    Proc r;
    if (pid < 0) return r;
    if (o.whileRunning) o.whileRunning(pid);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.guardSeconds);
    int st = 0;
    for (;;) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > until) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.exited = WIFEXITED(st);
    r.code = r.exited ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

std::string Describe(const Proc &p) {
    std::ostringstream s;
    s << (p.timedOut ? "timed out, " : "") << "exit " << p.code << " signal " << p.signal
      << "\nout: " << p.out << "\nerr: " << p.err;
    return s.str();
}

std::vector<std::string> Headless(const fs::path &keys, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {kGrapher, "--headless", "--keys", keys.string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Puts a FIFO without a writer, a folder or a device where a file should be.
void Obstruct(const fs::path &p, const std::string &kind) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (kind == "fifo") {
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    } else if (kind == "folder") {
        fs::create_directory(p);
    } else {
        fs::create_symlink("/dev/zero", p);
    }
}

// The three data files, each a FIFO without a writer, a folder or an endless device: the
// program ends as it does when that file is missing, byte for byte, instead of blocking.
TEST(Faults, DataFilesInTheWayEndLikeMissingOnes) {
    Scratch s;
    const fs::path keys = s.path / "exit3.keys";
    Write(keys, "type exit(3)\n");
    for (const char *name : {"c.cf", "a.cfg", "a2.cfg"}) {
        fs::path dir = s.RunDir(std::string("run_") + name);
        fs::remove(dir / name);
        Proc missing = Spawn(Headless(keys), dir);
        ASSERT_TRUE(missing.exited) << name << ": " << Describe(missing);
        EXPECT_EQ(missing.code, std::string(name) == "c.cf" ? 1 : 3) << name << ": " << Describe(missing);
        EXPECT_TRUE(std::regex_match(missing.out, kReport)) << name << ": " << missing.out;
        for (const char *kind : {"fifo", "folder", "device"}) {
            Obstruct(dir / name, kind);
            Proc r = Spawn(Headless(keys), dir);
            EXPECT_FALSE(r.timedOut) << name << " as a " << kind;
            EXPECT_TRUE(r.exited) << name << " as a " << kind << ": " << Describe(r);
            EXPECT_EQ(r.code, missing.code) << name << " as a " << kind << ": " << Describe(r);
            EXPECT_EQ(r.out, missing.out) << name << " as a " << kind;
            EXPECT_EQ(r.err, missing.err) << name << " as a " << kind;
        }
    }
}

TEST(Faults, KeyScriptsThatAreNotPlainFiles) {
    Scratch s;
    fs::path dir = s.RunDir("run");
    ASSERT_EQ(mkfifo((s.path / "silent").c_str(), 0600), 0);
    fs::create_directory(s.path / "folder");
    Write(s.path / "exit6.keys", "type exit(6)\n");
    const std::string g = kGrapher;
    struct Case {
        const char *what;
        std::vector<std::string> argv;
        int code;
        std::string err;  // the start of stderr
    } cases[] = {
        // Nothing to read: no keys come, and the frame cap ends the run.
        {"a FIFO without a writer", Headless(s.path / "silent", {"--max-frames", "30"}), 124, ""},
        {"/dev/null", Headless("/dev/null", {"--max-frames", "30"}), 124, ""},
        {"a folder", Headless(s.path / "folder"), 2,
         "grapher: cannot read key script '" + (s.path / "folder").string() + "': it is a folder\n"},
        {"a process substitution",
         {"/bin/bash", "-c", "exec '" + g + "' --headless --keys <(printf 'type exit(3)\\n')"}, 3, ""},
        {"/dev/stdin from a pipe",
         {"/bin/bash", "-c", "printf 'type exit(5)\\n' | '" + g + "' --headless --keys /dev/stdin"}, 5, ""},
        {"/dev/stdin from a file",
         {"/bin/bash", "-c", "exec '" + g + "' --headless --keys /dev/stdin <'" + (s.path / "exit6.keys").string() + "'"},
         6, ""},
    };
    for (const Case &c : cases) {
        Proc r = Spawn(c.argv, dir);
        EXPECT_FALSE(r.timedOut) << c.what;
        EXPECT_TRUE(r.exited) << c.what << ": " << Describe(r);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << Describe(r);
        if (c.code == 2) {
            EXPECT_EQ(r.out, "") << c.what;  // refused before the program started
            EXPECT_EQ(r.err, c.err) << c.what;
        } else {
            EXPECT_TRUE(std::regex_match(r.out, kReport)) << c.what << ": " << Describe(r);
            EXPECT_EQ(r.err, "") << c.what;
        }
    }
}

// An installed copy: bin/grapher with its data in share/grapher, started from an empty
// directory, or through a link from elsewhere.
TEST(Faults, AnInstalledCopyFindsItsDataBesideItsBinary) {
    Scratch s;
    const fs::path prefix = s.path / "prefix", share = prefix / "share" / "grapher";
    fs::create_directories(prefix / "bin");
    fs::create_directories(share);
    fs::copy_file(kGrapher, prefix / "bin" / "grapher");
    for (const char *f : {"c.cf", "a.cfg", "a2.cfg"}) fs::copy_file(fs::path(GRAPHER_RUN_DIR) / f, share / f);
    const fs::path empty = s.path / "empty", keys = s.path / "exit3.keys";
    fs::create_directories(empty);
    Write(keys, "type exit(3)\n");
    const std::string installed = (prefix / "bin" / "grapher").string();

    Proc here = Spawn(Headless(keys), s.RunDir("run"));
    Proc r = Spawn({installed, "--headless", "--keys", keys.string()}, empty);
    EXPECT_EQ(r.code, 3) << Describe(r);
    EXPECT_EQ(r.out, here.out);  // the same archive and start-up script, so the same report
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(empty)) << "the data folder is only read from";

    fs::create_directories(s.path / "elsewhere");
    fs::create_symlink(installed, s.path / "elsewhere" / "grapher");
    r = Spawn({(s.path / "elsewhere" / "grapher").string(), "--headless", "--keys", keys.string()}, empty);
    EXPECT_EQ(r.code, 3) << "through a link: " << Describe(r);

    // The start-up script is read from the folder too; one in the working directory wins.
    Write(share / "a.cfg", "exit(7)\r\n");
    r = Spawn({installed, "--headless", "--keys", keys.string()}, empty);
    EXPECT_EQ(r.code, 7) << Describe(r);
    Write(empty / "a.cfg", "exit(8)\r\n");
    r = Spawn({installed, "--headless", "--keys", keys.string()}, empty);
    EXPECT_EQ(r.code, 8) << Describe(r);

    // Something in the working directory that is not a usable archive is not passed over
    // for the installed one.
    fs::remove(empty / "a.cfg");
    fs::create_directory(empty / "c.cf");
    r = Spawn({installed, "--headless", "--keys", keys.string()}, empty);
    EXPECT_EQ(r.code, 1) << Describe(r);

    // The data folder is only read: a screenshot lands in the working directory.
    fs::remove(empty / "c.cf");
    Write(share / "a.cfg", "");
    Write(s.path / "shot.keys", "key f12\nwait 3\ntype exit(3)\n");
    r = Spawn({installed, "--headless", "--keys", (s.path / "shot.keys").string()}, empty);
    EXPECT_EQ(r.code, 3) << Describe(r);
    int shots = 0, files = 0;
    for (const auto &e : fs::directory_iterator(empty)) shots += e.path().extension() == ".bmp";
    for (const auto &e : fs::directory_iterator(share)) files += e.is_regular_file();
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(files, 3) << "only c.cf, a.cfg and a2.cfg in the data folder";
}

// The shared objects a run loaded, as the dynamic loader lists them (LD_DEBUG=files):
// those the binary needs and those it opened itself, each once, by the name it was found by.
std::vector<std::string> LoadedObjects(const std::string &ldDebug) {
    std::vector<std::string> names;
    std::istringstream in(ldDebug);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("\tfile="), end = line.find(" [", at);
        if (at == std::string::npos || end == std::string::npos) continue;
        const std::string name = line.substr(at + 6, end - at - 6);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

bool AnyNamed(const std::vector<std::string> &names, const std::string &part) {
    for (const std::string &n : names)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

// The grapher lines of a run's standard error, without the loader's own.
std::string GrapherLines(const std::string &err) {
    std::istringstream in(err);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 9, "grapher: ") == 0) out += line + "\n";
    return out;
}

#ifdef GRAPHER_TEST_WINDOW
// Headless, nothing of the window is loaded: not its module, not SDL.  A window run loads
// the module from lib/grapher/modules beside the binary (here with no display to open).
TEST(Faults, OnlyAWindowRunLoadsTheWindowModuleAndSdl) {
    Scratch s;
    const fs::path dir = s.RunDir("run"), keys = s.path / "exit3.keys";
    Write(keys, "type exit(3)\n");
    SpawnOptions o;
    o.env = {{"LD_DEBUG", "files"}};
    Proc headless = Spawn(Headless(keys), dir, o);
    EXPECT_EQ(headless.code, 3) << Describe(headless);
    const std::vector<std::string> loaded = LoadedObjects(headless.err);
    ASSERT_TRUE(AnyNamed(loaded, "libc.so")) << "no loader trace: " << headless.err;
    EXPECT_FALSE(AnyNamed(loaded, "libSDL2")) << headless.err;
    EXPECT_FALSE(AnyNamed(loaded, "sdlwindow")) << headless.err;

    Proc window = Spawn({kGrapher, "-e", "x"}, dir, o);
    EXPECT_EQ(window.code, 2) << Describe(window);
    const std::vector<std::string> opened = LoadedObjects(window.err);
    const fs::path module = fs::canonical(fs::path(kGrapher).parent_path() / ".." / "lib" /
                                          "grapher" / "modules" / "sdlwindow.so");
    EXPECT_TRUE(std::find(opened.begin(), opened.end(), module.string()) != opened.end())
        << window.err;
    EXPECT_TRUE(AnyNamed(opened, "libSDL2")) << window.err;
    // No display: the window's own one line, not the module's.
    const std::string said = GrapherLines(window.err);
    EXPECT_EQ(said.find("window module"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A copy of the binary whose lib/grapher/modules lacks the module, or holds something else
// under its name, refuses the window with one line and status 2 before the program starts; a module
// in the working directory, on LD_LIBRARY_PATH or beside a link to the binary is never taken.
TEST(Faults, AMissingOrForeignWindowModuleIsOneLineAndStatusTwo) {
    Scratch s;
    const fs::path prefix = s.path / "prefix", lib = prefix / "lib" / "grapher" / "modules";
    fs::create_directories(prefix / "bin");
    fs::copy_file(kGrapher, prefix / "bin" / "grapher");
    const fs::path module =
        fs::path(kGrapher).parent_path() / ".." / "lib" / "grapher" / "modules" / "sdlwindow.so";
    const fs::path dir = s.RunDir("run");
    // Where an attacker might leave a module of their own: the working directory and its
    // lib/grapher/modules, a folder on LD_LIBRARY_PATH, a folder beside a link to the binary.
    fs::copy_file(module, dir / "sdlwindow.so");
    fs::create_directories(dir / "lib" / "grapher" / "modules");
    fs::copy_file(module, dir / "lib" / "grapher" / "modules" / "sdlwindow.so");
    const fs::path linked = s.path / "linked";
    fs::create_directories(linked / "bin");
    fs::create_directories(linked / "lib" / "grapher" / "modules");
    fs::copy_file(module, linked / "lib" / "grapher" / "modules" / "sdlwindow.so");
    fs::create_symlink(prefix / "bin" / "grapher", linked / "bin" / "grapher");
    // Some shared object that is not grapher's: the maths library this test runs with.
    std::string foreign;
    {
        std::istringstream maps(Slurp("/proc/self/maps"));
        for (std::string line; std::getline(maps, line) && foreign.empty();) {
            const std::size_t at = line.find('/');
            if (at != std::string::npos && line.find("/libm.so") != std::string::npos)
                foreign = line.substr(at);
        }
    }
    ASSERT_FALSE(foreign.empty());

    struct Case {
        const char *what;
        std::function<void()> arrange;
        const char *says;  // in the one line
    } cases[] = {
        {"missing", [] {}, "cannot load the window module: "},
        {"not a shared object", [&] { Write(lib / "sdlwindow.so", "not a module\n"); },
         "cannot load the window module: "},
        {"empty", [&] { Write(lib / "sdlwindow.so", ""); }, "cannot load the window module: "},
        {"another library",
         [&] {
             fs::copy_file(foreign, lib / "sdlwindow.so", fs::copy_options::overwrite_existing);
         },
         "is not grapher's"},
    };
    for (const Case &c : cases) {
        fs::create_directories(lib);
        fs::remove(lib / "sdlwindow.so");
        c.arrange();
        for (const fs::path &bin : {prefix / "bin" / "grapher", linked / "bin" / "grapher"}) {
            SpawnOptions o;
            o.env = {{"LD_LIBRARY_PATH", dir.string()}};
            Proc r = Spawn({bin.string(), "-e", "x"}, dir, o);
            const std::string at =
                std::string(c.what) + " via " + bin.string() + ": " + Describe(r);
            EXPECT_EQ(r.code, 2) << at;
            EXPECT_EQ(r.out, "") << "the program started: " << at;
            EXPECT_EQ(r.err.compare(0, 9, "grapher: "), 0) << at;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << at;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << at;
            EXPECT_NE(r.err.find((lib / "sdlwindow.so").string()), std::string::npos)
                << "names it: " << at;
            EXPECT_NE(r.err.find("try --headless"), std::string::npos) << at;
        }
    }
    // Once it is there, the copy takes it: the window's own word, no display.
    fs::copy_file(module, lib / "sdlwindow.so", fs::copy_options::overwrite_existing);
    Proc r = Spawn({(prefix / "bin" / "grapher").string(), "-e", "x"}, dir);
    EXPECT_EQ(r.code, 2) << Describe(r);
    EXPECT_EQ(r.err.find("window module"), std::string::npos) << Describe(r);
}
#endif

// SIGTERM, SIGINT and SIGHUP end a headless run through the exit path: the report is
// printed and the status is 128 + the signal, as the shell would show for the signal.
TEST(Faults, SignalsEndAHeadlessRunThroughTheExitPath) {
    Scratch s;
    const fs::path keys = s.path / "long.keys";
    // The screenshot says the program is running its frames; then it waits a long time.
    Write(keys, "key f12\nwait 100000000\n");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        fs::path dir = s.RunDir("run" + std::to_string(sig));
        SpawnOptions o;
        o.whileRunning = [&](pid_t pid) {
            for (int i = 0; i < 2000; ++i) {
                bool shot = false;
                for (const auto &e : fs::directory_iterator(dir))
                    if (e.path().extension() == ".bmp") shot = true;
                if (shot) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, sig);
        };
        Proc r = Spawn(Headless(keys, {"--max-frames", "1000000000"}), dir, o);
        EXPECT_TRUE(r.exited) << strsignal(sig) << ": " << Describe(r);
        EXPECT_EQ(r.code, 128 + sig) << strsignal(sig) << ": " << Describe(r);
        EXPECT_TRUE(std::regex_match(r.out, kReport)) << strsignal(sig) << ": " << Describe(r);
    }
}

// stdout a pipe whose reader has gone, or closed altogether: the report is lost, the status
// is still the one the program chose.  The same for a file-size limit.
TEST(Faults, TheStatusSurvivesALostStdout) {
    Scratch s;
    fs::path dir = s.RunDir("run");
    const fs::path keys = s.path / "exit3.keys";
    Write(keys, "type exit(3)\n");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    SpawnOptions o;
    o.stdoutFd = p[1];
    Proc r = Spawn(Headless(keys), dir, o);
    close(p[1]);
    EXPECT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.code, 3) << Describe(r);

    o.stdoutFd = -1;
    r = Spawn(Headless(keys), dir, o);
    EXPECT_EQ(r.code, 3) << Describe(r);

    // A screenshot past a file-size limit is a failed write, not SIGXFSZ: the program goes on
    // to the end of its script.
    Write(s.path / "shot.keys", "key f12\nwait 3\ntype exit(3)\n");
    SpawnOptions small;
    small.fileSize = 8192;
    r = Spawn(Headless(s.path / "shot.keys"), dir, small);
    EXPECT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.code, 3) << Describe(r);
    EXPECT_TRUE(std::regex_match(r.out, kReport)) << Describe(r);
    // Nothing of the report ended up in a file the program opened in stdout's place.
    for (const char *f : {"c.cf", "a.cfg", "a2.cfg"})
        EXPECT_EQ(Slurp(dir / f), Slurp(fs::path(GRAPHER_RUN_DIR) / f)) << f;
}

// On a terminal the host ends the report's line; redirected, the bytes stay exactly "%d,%x".
TEST(Faults, TheReportEndsItsLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    Scratch s;
    fs::path dir = s.RunDir("run");
    const fs::path keys = s.path / "exit3.keys";
    Write(keys, "type exit(3)\n");
    const std::string cmd = std::string("'") + kGrapher + "' --headless --keys '" + keys.string() + "'";
    Proc tty = Spawn({"/usr/bin/env", "script", "-qec", cmd, "/dev/null"}, dir);
    EXPECT_EQ(tty.code, 3) << Describe(tty);
    // The terminal turns the line end into CR LF.
    EXPECT_TRUE(std::regex_match(tty.out, std::regex("[0-9]+,[0-9a-f]+\r\n"))) << Describe(tty);
    Proc file = Spawn(Headless(keys), dir);
    EXPECT_EQ(file.code, 3);
    EXPECT_TRUE(std::regex_match(file.out, kReport)) << Describe(file);
    EXPECT_EQ(tty.out, file.out + "\r\n");
}

// Address space from too small to enough: every run ends with the script's status or with
// one line and status 1; never an abort or a signal.  Below some size the dynamic loader
// cannot map the libraries, before any of the program's code runs: those runs are counted
// apart.
TEST(Faults, TightAddressSpaceGivesOneLineAndStatusOne) {
    if (kAsan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
    Scratch s;
    fs::path dir = s.RunDir("run");
    const fs::path keys = s.path / "exit3.keys";
    Write(keys, "type exit(3)\n");
    int loader = 0, refused = 0, ran = 0;
    bool namedVideoMemory = false;
    for (rlim_t kib = 4 * 1024; kib <= 48 * 1024; kib += 256) {
        SpawnOptions o;
        o.addressSpace = kib * 1024;
        Proc r = Spawn(Headless(keys), dir, o);
        const std::string at = std::to_string(kib) + " KiB: " + Describe(r);
        ASSERT_TRUE(r.exited) << at;
        // The loader says so in its own words, before main: a library it cannot map, or no
        // room for the first thread's TLS or for glibc's find-object tables (where the cap
        // falls between them depends on the libraries linked).
        if (r.code == 127 && (r.err.find("error while loading shared libraries") != std::string::npos ||
                              r.err == "cannot allocate TLS data structures for initial thread\n" ||
                              r.err == "Fatal glibc error: cannot allocate memory for find-object data\n")) {
            ++loader;
        } else if (r.code == 1) {
            ++refused;
            EXPECT_EQ(r.err.compare(0, 9, "grapher: "), 0) << at;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << at;
            if (r.err == "grapher: out of memory: cannot get 4096 KiB of video memory\n") namedVideoMemory = true;
        } else {
            EXPECT_EQ(r.code, 3) << at;
            EXPECT_TRUE(std::regex_match(r.out, kReport)) << at;
            EXPECT_EQ(r.err, "") << at;
            ++ran;
        }
    }
    EXPECT_GT(refused, 0) << "no size between the loader's floor and enough: widen the range";
    EXPECT_GT(ran, 0) << "48 MiB should be enough to run";
    // The machine's first large allocation, the card's 4 MiB, fails on its own somewhere in
    // the range and says what it was.
    EXPECT_TRUE(namedVideoMemory);
    std::printf("loader could not start: %d sizes, refused with one line: %d, ran: %d\n", loader,
                refused, ran);
}

// Calls body(0 .. n-1) on a few threads.
void Parallel(int n, const std::function<void(int)> &body) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    int workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (int i; (i = next++) < n;) body(i);
        });
    for (std::thread &t : pool) t.join();
}

// timeout(1)'s two SIGTERMs (to grapher, then to its group), SIGQUIT and SIGUSR1 at moments
// spread over a --shot run: whenever they land, no temporary file is left and the old shot
// stays unless the new one is whole.
TEST(Faults, EndingSignalsDuringAShotLeaveNoTemporaryFile) {
    Scratch s;
    const std::vector<std::string> shot = {"--headless", "-e", "sin(x)*x", "--scale", "8", "--shot", "p.png"};
    fs::path ref = s.RunDir("ref");
    std::vector<std::string> argv = {kGrapher};
    argv.insert(argv.end(), shot.begin(), shot.end());
    auto t0 = std::chrono::steady_clock::now();
    Proc clean = Spawn(argv, ref);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(clean.code, 0) << Describe(clean);
    const std::string fresh = Slurp(ref / "p.png");
    ASSERT_GT(fresh.size(), 1000u);
    const char *const kSent[] = {"TERM", "QUIT", "USR1"};
    const int kRuns = 10;
    std::atomic<int> landed{0};
    Parallel(3 * kRuns, [&](int i) {
        fs::path dir = s.RunDir("run" + std::to_string(i));
        Write(dir / "p.png", "an older shot");
        std::vector<std::string> a = {"/usr/bin/timeout", "-s", kSent[i / kRuns],
                                      std::to_string(took * (0.1 + 0.9 * (i % kRuns) / kRuns)), kGrapher};
        a.insert(a.end(), shot.begin(), shot.end());
        SpawnOptions o;
        o.serial = 1000 + i;
        Proc r = Spawn(a, dir, o);
        EXPECT_FALSE(r.timedOut) << Describe(r);
        if (r.code != 0) ++landed;
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos)
                << "SIG" << kSent[i / kRuns] << " left " << e.path().filename();
        const std::string now = Slurp(dir / "p.png");
        EXPECT_TRUE(now == "an older shot" || now == fresh) << "a shot of " << now.size() << " bytes";
    });
    EXPECT_GT(landed, 0) << "no signal landed while grapher ran";
    std::printf("[ figures  ] --shot: 10 runs each of timeout -s TERM (two signals), QUIT, USR1: %d ended by the signal\n",
                landed.load());
}

// Nothing is built before main that could fail to allocate there: over the whole window of
// address-space caps in which grapher goes from not loading (127) to starting (0), in 4 KiB
// steps, --version ends with a status, never by a signal (an abort in a static's constructor).
TEST(Faults, EveryAddressSpaceCapAtStartEndsWithAStatus) {
    if (kAsan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
    Scratch s;
    auto at = [&](rlim_t kib, int serial) {
        SpawnOptions o;
        o.addressSpace = kib * 1024;
        o.serial = serial;
        return Spawn({kGrapher, "--version"}, s.path / "x", o);
    };
    fs::create_directories(s.path / "x");
    // The window's ends, found by halving: the lowest cap that loads, the lowest that runs.
    rlim_t lo = 4096, hi = 256 * 1024;
    ASSERT_EQ(at(hi, 1).code, 0);
    while (hi - lo > 4) {
        rlim_t mid = (lo + hi) / 2 / 4 * 4;
        Proc r = at(mid, 1);
        (r.exited && r.code == 127 ? lo : hi) = mid;
    }
    const rlim_t loads = hi;
    lo = loads;
    hi = 256 * 1024;
    while (hi - lo > 4) {
        rlim_t mid = (lo + hi) / 2 / 4 * 4;
        Proc r = at(mid, 1);
        (r.exited && r.code == 0 ? hi : lo) = mid;
    }
    const rlim_t from = loads - 256, to = hi + 1024;
    std::atomic<int> ran{0}, refused{0}, unloaded{0};
    Parallel(static_cast<int>((to - from) / 4 + 1), [&](int k) {
        rlim_t kib = from + 4 * static_cast<rlim_t>(k);
        Proc r = at(kib, 2 + k);
        EXPECT_TRUE(r.exited) << kib << " KiB: " << Describe(r);
        EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 127) << kib << " KiB: " << Describe(r);
        ++(r.code == 0 ? ran : r.code == 1 ? refused : unloaded);
    });
    std::printf("[ figures  ] caps %lu-%lu KiB in 4 KiB steps: ran %d, refused with one line %d, not loaded %d\n",
                static_cast<unsigned long>(from), static_cast<unsigned long>(to), ran.load(), refused.load(),
                unloaded.load());
}

}  // namespace
