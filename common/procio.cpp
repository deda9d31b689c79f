// procio.cpp -- the standard descriptors and signals every program sets up first.

#include "common/procio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace common {

int Proc_SetUpStdio() {
    int ok = 1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free descriptor, which is this one.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) {
            if (got >= 0) close(got);
            ok = 0;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return ok;
}

int Proc_StdoutOk() {
    if (std::fflush(stdout) != 0) return 0;
    return std::ferror(stdout) ? 0 : 1;
}

int Proc_HaveMemory(const char *tool) {
    // More than the runtime's own reserve (about 70 KiB): when this much cannot be had now,
    // that may have been missing at start-up.
    void *p = std::malloc(256u << 10);
    if (p) {
        std::free(p);
        return 1;
    }
    std::fprintf(stderr, "%s: not enough memory to start\n", tool);
    return 0;
}

namespace {
int g_stdoutErr = 0;  // the reason of the first failed flush of standard output
}

int Proc_Flush() {
    errno = 0;
    if (std::fflush(stdout) == 0) return 1;
    if (g_stdoutErr == 0) g_stdoutErr = errno ? errno : EIO;
    return 0;
}

int Proc_Finish(const char *tool, int status) {
    if (Proc_Flush() && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool,
                 std::strerror(g_stdoutErr ? g_stdoutErr : EIO));
    return status ? status : 1;
}

int Proc_Answer(int which, const char *tool, const char *version, const char *usage) {
    if (which == 1) {
        std::fputs(usage, stdout);
    } else {
        std::printf("%s %s\n", tool, version);
    }
    return Proc_Finish(tool, 0);
}

int Proc_Answered(const char *arg) {
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return 1;
    if (std::strcmp(arg, "--version") == 0) return 2;
    return 0;
}

std::string Proc_Shown(const char *arg) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char *p = arg; *p; ++p) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += *p;
        }
    }
    return out;
}

int Proc_Refuse(const char *tool, const char *arg, const char *usage) {
    std::fprintf(stderr, "%s: unknown argument '%s'\n", tool, Proc_Shown(arg).c_str());
    std::fputs(usage, stderr);
    return 2;
}

}  // namespace common
