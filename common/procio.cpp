// procio.cpp -- the standard descriptors and signals every program sets up first.

#include "common/procio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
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

}  // namespace common
