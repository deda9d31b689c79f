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

int Proc_HelpVersion(int argc, char **argv, const char *tool, const char *version, const char *usage,
                     int *status) {
    if (argc != 2) return 0;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", tool, version);
    } else {
        return 0;
    }
    *status = Proc_Finish(tool, 0);
    return 1;
}

}  // namespace common
