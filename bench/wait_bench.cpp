// wait_bench.cpp -- what the machine's waiting saves: the headless run's cost per frame
// against the program's own frames, and the idle window's CPU against the same window
// spinning (GRAPHER_SPIN=1: status polls answered at once, every frame drawn).
//
// Not a Google Benchmark loop: it measures whole processes of the real grapher binary
// (CPU time from wait4 and /proc), each against its peer in the same run, and prints ratios.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup.h"

namespace {

constexpr int kFrames = 5000;
const char kLine[] = "sin(x)*x";

double CpuSeconds(const rusage &u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// A fresh directory with the built c.cf, a.cfg, a2.cfg and the key script.
std::string RunDir(const std::string &keys) {
    char tmpl[] = "/tmp/grapher-wait-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    const std::string dir = tmpl;
    for (const char *f : {"c.cf", "a.cfg", "a2.cfg"}) {
        std::ifstream in(std::string(GRAPHER_RUN_DIR) + "/" + f, std::ios::binary);
        std::ofstream out(dir + "/" + f, std::ios::binary);
        out << in.rdbuf();
    }
    std::ofstream(dir + "/keys.txt") << keys;
    return dir;
}

void RemoveDir(const std::string &dir) {
    if (dir.empty()) return;
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "wait_bench: could not remove %s\n", dir.c_str());
}

// Starts grapher in dir with args and the extra environment; stdout and stderr go to files.
pid_t Spawn(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    const std::string bin = std::string(GRAPHER_BIN_DIR) + "/grapher";
    std::vector<char *> argv{const_cast<char *>(bin.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
}

// ---- headless ---------------------------------------------------------------------------

// CPU seconds of kFrames frames of grapher headless with the line typed (the run ends at the
// frame cap, status 124); < 0 when it did not run as expected.
double HeadlessRun(bool spin) {
    const std::string dir = RunDir(std::string("type ") + kLine + "\nwait 100000\n");
    if (dir.empty()) return -1;
    std::vector<std::string> env;
    if (spin) env.push_back("GRAPHER_SPIN=1");
    const pid_t pid = Spawn(dir, {"--headless", "--keys", "keys.txt", "--max-frames", std::to_string(kFrames)}, env);
    int status = 0;
    rusage u{};
    const pid_t got = wait4(pid, &status, 0, &u);
    RemoveDir(dir);
    if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 124) {
        std::fprintf(stderr, "wait_bench: headless grapher ended with %d\n", status);
        return -1;
    }
    return CpuSeconds(u);
}

// CPU seconds of kFrames of the same frames in this process, with the retrace wait off.
double InProcessFrames() {
    timespec a, b;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    for (int i = 0; i < kFrames; ++i) grapher::Loop_Frame();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    return (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
}

// ---- the window under Xvfb ----------------------------------------------------------------

struct Xvfb {
    pid_t pid = -1;
    std::string display;
};

bool StartXvfb(Xvfb *x) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    x->pid = fork();
    if (x->pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-displayfd", fd.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    std::string num;
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        num.append(buf, static_cast<std::size_t>(n));
        if (num.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!num.empty() && (num.back() == '\n' || num.back() == ' ')) num.pop_back();
    if (num.empty()) return false;
    x->display = ":" + num;
    return true;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int st;
    waitpid(pid, &st, 0);
}

// utime + stime in seconds from a /proc stat file (fields 14 and 15).
double StatCpu(const std::string &path) {
    std::ifstream f(path);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t p = close + 2;
    while (p < s.size()) {
        std::size_t q = s.find(' ', p);
        if (q == std::string::npos) q = s.size();
        fields.push_back(s.substr(p, q - p));
        p = q + 1;
    }
    if (fields.size() < 13) return -1;  // fields[0] is field 3 (state)
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / hz;
}

struct Idle {
    double process = -1, mainThread = -1, seconds = 0;
};

// The window at rest (the console open, the line plotted, no keys) for `seconds` after a
// settling time: CPU per second of the whole process and of its main thread.
Idle IdleWindow(const std::string &display, bool spin, double seconds) {
    Idle r;
    const std::string dir = RunDir("");
    std::vector<std::string> env{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
    if (spin) env.push_back("GRAPHER_SPIN=1");
    const pid_t pid = Spawn(dir, {}, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string proc = "/proc/" + std::to_string(pid);
    const double p0 = StatCpu(proc + "/stat"), t0 = StatCpu(proc + "/task/" + std::to_string(pid) + "/stat");
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double p1 = StatCpu(proc + "/stat"), t1 = StatCpu(proc + "/task/" + std::to_string(pid) + "/stat");
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    int st = 0;
    const bool alive = waitpid(pid, &st, WNOHANG) == 0;
    if (alive && p0 >= 0 && p1 >= 0 && t0 >= 0 && t1 >= 0) {
        r.process = (p1 - p0) / r.seconds;
        r.mainThread = (t1 - t0) / r.seconds;
    } else {
        std::fprintf(stderr, "wait_bench: the window did not stay up (see %s/err.txt)\n", dir.c_str());
    }
    if (alive) Stop(pid);
    RemoveDir(dir);
    return r;
}

}  // namespace

int main() {
    // Headless: the best of three runs each, so a busy machine's stalls count less.
    if (!benchsupport::StartProgram(kLine)) {
        std::fprintf(stderr, "wait_bench: the program did not start (is %s/c.cf built?)\n", GRAPHER_RUN_DIR);
        return 1;
    }
    double frames = 1e30, waiting = 1e30, spinning = 1e30;
    for (int i = 0; i < 3; ++i) {
        frames = std::min(frames, InProcessFrames());
        const double w = HeadlessRun(false), s = HeadlessRun(true);
        if (w < 0 || s < 0) return 1;
        waiting = std::min(waiting, w);
        spinning = std::min(spinning, s);
    }
    std::printf("headless %d frames: grapher %.3f s CPU, with GRAPHER_SPIN %.3f s, the program's frames alone %.3f s\n",
                kFrames, waiting, spinning, frames);

    Xvfb x;
    Idle wait, spin;
    const bool haveX = StartXvfb(&x);
    if (haveX) {
        wait = IdleWindow(x.display, false, 4.0);
        spin = IdleWindow(x.display, true, 4.0);
        Stop(x.pid);
        std::printf("idle window, cores: process %.3f, main thread %.3f; with GRAPHER_SPIN: process %.3f, main thread %.3f\n",
                    wait.process, wait.mainThread, spin.process, spin.mainThread);
    } else {
        std::printf("idle window: Xvfb did not start, not measured\n");
    }

    std::printf("\n");
    std::printf("ratio headless_%d_frames %.3f\n", kFrames, waiting / frames);
    std::printf("ratio headless_%d_frames_spinning %.3f\n", kFrames, spinning / frames);
    if (haveX && wait.process >= 0 && spin.process > 0 && spin.mainThread > 0) {
        std::printf("ratio window_idle_process %.3f\n", wait.process / spin.process);
        std::printf("ratio window_idle_main_thread %.3f\n", wait.mainThread / spin.mainThread);
    }
    return 0;
}
