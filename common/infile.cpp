// infile.cpp -- inputs opened without waiting on them and refused unless they are files.

#include "common/infile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace common {

std::FILE *In_Open(const char *name, const char *mode, int *err) {
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling one.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return nullptr;
    }
    struct stat st;
    // A failed fstat gives its errno, a regular file 0, and the rest IN_ENOTFILE, which is
    // negative and so matches no errno.
    int bad = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : IN_ENOTFILE;
    if (bad != 0) {
        *err = bad;
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE *f = fdopen(fd, mode);
    if (!f) {
        *err = errno;
        // A failed fdopen does not take over the descriptor, so it is closed here.
        close(fd);
    }
    return f;
}

}  // namespace common
