// outfile.cpp -- outputs written whole or not at all: a mkstemp file beside the target,
// synced, renamed over it, the folder synced; temporary files removed on a failure and on
// the signals that end a run from outside.

#include "common/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {

// The temporary files now open, for the signal handler: fixed storage, as a handler may not
// allocate.  A slot's name is complete before it is marked live.
const int kSlots = 8;
char g_names[kSlots][sizeof(OutFile::temp)];
volatile std::sig_atomic_t g_live[kSlots];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A temporary name keeps this much of the target's own name, so the whole stays within the
// file system's name limit however long the target's is.
const std::size_t kKeepOfName = 64;
const char kTempTail[] = ".tmpXXXXXX";

// Makes the file's bytes durable before the rename.  In a web page the files live in the
// page's memory and there is no disk to survive a power cut; there the runtime's fsync would
// also suspend the program in the middle of a frame, so it is not called.
int SyncFd(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    return fsync(fd);
#endif
}

void OnSignal(int sig) {
    Out_RemoveTemporaries();
    // The handler was installed with SA_RESETHAND and SA_NODEFER: this ends the process with
    // the signal's own status.
    raise(sig);
}

// Handlers only where the signal still has its default action: a program that handles one
// itself (ends through its own exit path) or ignores it keeps doing so.  Looked at for every
// file, so a default put back meanwhile is covered again.
void InstallHandlers() {
    for (int sig : kSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &sa, nullptr);
    }
}

// Blocks the three signals while a slot changes, so the handler never sees half of it.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

int Fail(OutFile *o, const char *step, int err) {
    if (o->err == 0) {
        o->err = err ? err : EIO;
        o->step = step;
    }
    return 0;
}

void Release(OutFile *o) {
    if (o->slot >= 0) {
        g_live[o->slot] = 0;
        o->slot = -1;
    }
}

// The folder part of a path, with its slash ("" for the working directory).
std::size_t FolderLength(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? static_cast<std::size_t>(slash - path + 1) : 0;
}

void SyncFolder(const char *target) {
    char folder[sizeof(OutFile::target)];
    std::size_t n = FolderLength(target);
    if (n == 0) {
        std::strcpy(folder, ".");
    } else {
        std::memcpy(folder, target, n);
        folder[n] = 0;
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The rename is done; a folder that cannot be synced (some file systems refuse) still
    // holds the new file, so this is not a failure of the output.
    SyncFd(fd);
    close(fd);
}

// Flushes, syncs and closes the temporary file; 1, or 0 with err set and the file closed.
int Seal(OutFile *o) {
    if (!o->f) return Fail(o, "write", EBADF);
    std::FILE *f = o->f;
    o->f = nullptr;
    errno = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) Fail(o, "write", errno);
    if (o->err == 0 && SyncFd(fileno(f)) != 0) Fail(o, "write", errno);
    if (std::fclose(f) != 0) Fail(o, "write", errno);
    return o->err == 0;
}

int Replace(OutFile *o) {
    if (rename(o->temp, o->target) != 0) {
        Fail(o, "replace", errno);
        unlink(o->temp);
        Release(o);
        return 0;
    }
    Release(o);
    SyncFolder(o->target);
    return 1;
}

}  // namespace

void Out_RemoveTemporaries() {
    int saved = errno;
    for (int i = 0; i < kSlots; ++i)
        if (g_live[i]) unlink(g_names[i]);
    errno = saved;
}

namespace {

// Out_Open, and with fresh Out_OpenNew: whatever stands at target then plays no part.
int OpenAs(OutFile *o, const char *target, bool fresh) {
    o->f = nullptr;
    o->slot = -1;
    o->err = 0;
    o->step = "create";
    o->temp[0] = 0;
    std::size_t len = target ? std::strlen(target) : 0;
    o->target[0] = 0;
    if (len == 0) return Fail(o, "create", ENOENT);
    if (len >= sizeof o->target) {
        // Shown cut in the message.
        std::memcpy(o->target, target, sizeof o->target - 1);
        o->target[sizeof o->target - 1] = 0;
        return Fail(o, "create", ENAMETOOLONG);
    }
    std::memcpy(o->target, target, len + 1);

    // A symbolic link stays: the file it points to is what is replaced, as writing through
    // the link would have done.  A dangling one is replaced by the new file.
    struct stat st;
    bool exists = !fresh && lstat(o->target, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(target, real) && std::strlen(real) < sizeof o->target) {
            std::strcpy(o->target, real);
            exists = stat(o->target, &st) == 0;
        }
    }
    if (exists && S_ISDIR(st.st_mode)) return Fail(o, "create", EISDIR);
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail(o, "create", -1);

    mode_t mask = umask(0);
    umask(mask);
#ifdef __EMSCRIPTEN__
    // The page's file system reports a mask of 0777 but applies none to a plain create.
    mask = 0;
#endif
    mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 0777) : (0666 & ~mask);

    std::size_t folder = FolderLength(o->target);
    std::size_t keep = std::strlen(o->target + folder);
    if (keep > kKeepOfName) keep = kKeepOfName;
    if (folder + keep + sizeof kTempTail > sizeof o->temp) return Fail(o, "create", ENAMETOOLONG);

    InstallHandlers();
    int fd;
    {
        SignalsHeld held;
        int slot = -1;
        for (int i = 0; i < kSlots && slot < 0; ++i)
            if (!g_live[i]) slot = i;
        if (slot < 0) return Fail(o, "create", EMFILE);
        char *name = g_names[slot];
        std::memcpy(name, o->target, folder + keep);
        std::memcpy(name + folder + keep, kTempTail, sizeof kTempTail);
        fd = mkstemp(name);
        if (fd < 0) return Fail(o, "create", errno);
        std::strcpy(o->temp, name);
        o->slot = slot;
        g_live[slot] = 1;
    }
    fchmod(fd, mode);
    o->f = fdopen(fd, "wb");
    if (!o->f) {
        int e = errno;
        close(fd);
        Fail(o, "create", e);
        unlink(o->temp);
        Release(o);
        return 0;
    }
    return 1;
}

// Gives the sealed temporary file the name, never in another file's place: 0, EEXIST when
// the name is taken, or the errno of another failure.
int PlaceNew(const char *temp, const char *name) {
#ifdef __EMSCRIPTEN__
    // One process and no other writer: nothing can come between the check and the rename.
    struct stat st;
    if (lstat(name, &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return rename(temp, name) == 0 ? 0 : errno;
#else
    if (link(temp, name) == 0) {
        unlink(temp);
        return 0;
    }
    int e = errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, some network and FUSE ones) may still have a
    // rename that refuses to replace; where that is missing too, the shot cannot be placed.
    if (e == EPERM || e == EOPNOTSUPP || e == ENOSYS) {
        if (renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return 0;
        e = errno == EINVAL ? e : errno;
    }
#endif
    return e;
#endif
}

}  // namespace

int Out_Open(OutFile *o, const char *target) { return OpenAs(o, target, false); }

int Out_OpenNew(OutFile *o, const char *target) { return OpenAs(o, target, true); }

int Out_Write(OutFile *o, const void *p, std::size_t n) {
    if (o->err != 0 || !o->f) return Fail(o, "write", EBADF);
    if (n == 0) return 1;
    errno = 0;
    if (std::fwrite(p, 1, n, o->f) != n) return Fail(o, "write", errno);
    return 1;
}

void Out_Abort(OutFile *o) {
    if (o->f) {
        std::fclose(o->f);
        o->f = nullptr;
    }
    if (o->slot >= 0) {
        unlink(o->temp);
        Release(o);
    }
}

int Out_Commit(OutFile *o) {
    if (o->err != 0 || !Seal(o)) {
        Fail(o, "write", EBADF);
        Out_Abort(o);
        return 0;
    }
    return Replace(o);
}

int Out_CommitNew(OutFile *o, const char *name) {
    // Sealed once: a file kept after a taken name has no stream any more.
    if (o->err != 0 || (o->f && !Seal(o)) || o->slot < 0) {
        Fail(o, "write", EBADF);
        Out_Abort(o);
        return 0;
    }
    std::size_t len = name ? std::strlen(name) : 0;
    if (len == 0 || len >= sizeof o->target) {
        Fail(o, "create", len ? ENAMETOOLONG : ENOENT);
        Out_Abort(o);
        return 0;
    }
    std::memcpy(o->target, name, len + 1);
    int e = PlaceNew(o->temp, o->target);
    if (e == EEXIST) return -1;
    if (e != 0) {
        Fail(o, "create", e);
        Out_Abort(o);
        return 0;
    }
    Release(o);
    SyncFolder(o->target);
    return 1;
}

int Out_CommitAll(OutFile *const *files, int n, int *which) {
    int bad = -1;
    for (int i = 0; i < n; ++i)
        if ((files[i]->err != 0 || !Seal(files[i])) && bad < 0) bad = i;
    // A rename can still fail (a folder made read-only meanwhile); what was renamed before it
    // stays replaced, the rest is removed.
    for (int i = 0; i < n && bad < 0; ++i)
        if (!Replace(files[i])) bad = i;
    if (bad < 0) return 1;
    if (which) *which = bad;
    Fail(files[bad], "write", EBADF);
    for (int i = 0; i < n; ++i) Out_Abort(files[i]);
    return 0;
}

const char *Out_Message(const OutFile *o, char *buf, std::size_t size) {
    const char *why = o->err == -1 ? "not a regular file" : std::strerror(o->err);
    std::snprintf(buf, size, "cannot %s %s: %s", o->step, o->target, why);
    return buf;
}

}  // namespace common
