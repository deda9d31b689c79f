// files.cpp -- the program's data files behind the door: opened so that a FIFO without a
// writer cannot hold the program up, refused where a folder or a device stands in for a file,
// and looked up in the installed data folder when the working directory has none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pc/state.h"

namespace vpc {

namespace {

// A name the data folder may answer for: relative, and no ".." step that would leave it.
bool StaysInFolder(const char *name) {
    if (name[0] == '/') return false;
    for (const char *p = name; *p;) {
        const char *e = std::strchr(p, '/');
        std::size_t n = e ? static_cast<std::size_t>(e - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!e) break;
        p = e + 1;
    }
    return true;
}

}  // namespace

std::FILE *OpenForReading(const char *path, bool devices, const char **why) {
    const char *dummy;
    if (!why) why = &dummy;
    *why = nullptr;
    if (!path || !*path) {
        errno = ENOENT;
        *why = std::strerror(errno);
        return nullptr;
    }
    // O_NONBLOCK only for the open: a FIFO's open would otherwise wait for a writer.  The
    // reads after it block as usual, and a FIFO that nobody writes to reads as empty.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    int refuse = 0;
    if (::fstat(fd, &st) != 0) {
        refuse = errno;
        *why = std::strerror(refuse);
    } else if (S_ISDIR(st.st_mode)) {
        refuse = EISDIR;
        *why = "it is a folder";
    } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !(devices && S_ISCHR(st.st_mode))) {
        // /dev/zero as a script would never end; a disk would be read whole.
        refuse = ENODEV;
        *why = "it is a device, not a file";
    }
    if (!refuse) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
            refuse = errno;
            *why = std::strerror(refuse);
        }
    }
    if (refuse) {
        ::close(fd);
        errno = refuse;
        return nullptr;
    }
    std::FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        int e = errno;
        *why = std::strerror(e);
        ::close(fd);
        errno = e;
    }
    return f;
}

}  // namespace vpc

namespace grapher {

void Plat_FilePath(const char *name, char *buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    if (!name || !*name) return;
    const std::size_t n = static_cast<std::size_t>(size);
    if (name[0] == '/') {
        std::snprintf(buf, n, "%s", name);
        return;
    }
    // The same lookup as Plat_OpenRead's: here unless nothing of the name is here.
    struct stat st;
    const bool here = ::stat(name, &st) == 0 || errno != ENOENT;
    const std::string *dir = vpc::M.cfg ? &vpc::M.cfg->dataDir : nullptr;
    char folder[PATH_MAX];
    // A data folder that is not there (a build that was never installed) was never a place
    // the file could be.
    if (here || !dir || dir->empty() || !vpc::StaysInFolder(name) ||
        !::realpath(dir->c_str(), folder)) {
        std::snprintf(buf, n, "./%s", name);
        return;
    }
    char there[PATH_MAX + 256];
    std::snprintf(there, sizeof there, "%s/%s", folder, name);
    if (::stat(there, &st) == 0 || errno != ENOENT)
        std::snprintf(buf, n, "%s", there);
    else
        std::snprintf(buf, n, "./%s or %s", name, there);
}

std::FILE *Plat_OpenRead(const char *name) {
    vpc::EnsureBooted();
    if (!name || !*name) return nullptr;
    std::FILE *f = vpc::OpenForReading(name, false, nullptr);
    // Only a file that is not there at all is looked for in the data folder: a folder or
    // an unreadable file of that name here is the user's, and it stays unread.
    if (f || errno != ENOENT) return f;
    if (!vpc::M.cfg) return nullptr;  // a machine that could not be built has no folder
    const std::string &dir = vpc::M.cfg->dataDir;
    if (dir.empty() || !vpc::StaysInFolder(name)) return nullptr;
    try {
        std::string path = dir + "/" + name;
        return vpc::OpenForReading(path.c_str(), false, nullptr);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace grapher
