// outfile.cpp -- outputs written whole or not at all: a mkstemp file beside the target,
// synced, renamed over it, the folder synced; temporary files removed on a failure and on
// the signals that end a run from outside; sets of outputs replaced together through a
// record that a later run finishes.

#include "common/outfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {

// The temporary files now open, for the signal handler, which may not allocate: it only reads
// this table.  The first slots' names are fixed storage (all an ordinary run needs); a set of
// many outputs takes more from the heap.  The table and its names change only while the
// signals are held off, and a slot's name is complete before it is marked live.
struct Slot {
    volatile std::sig_atomic_t live;
    char *name;
};
const int kFixedSlots = 8;
char g_fixedNames[kFixedSlots][sizeof(OutFile::temp)];
Slot g_fixedSlots[kFixedSlots];
Slot *volatile g_slots = g_fixedSlots;
volatile int g_slotCount = kFixedSlots;

// The signals that end a process from outside and that a program may meet in ordinary use.
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                        SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPIPE};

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

// Runs with every other signal held off, so a second one (timeout(1) sends its signal to the
// child and then to the group) waits until the files are gone.  Then the signal's own
// default action ends the process with its status.
void OnSignal(int sig) {
    Out_RemoveTemporaries();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // pending until it is let through here
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig);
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
        sigfillset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(sig, &sa, nullptr);
    }
}

// Holds the signals off while a slot changes (and while a set is renamed), so the handler
// never sees half of it.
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

// A free slot for a name of len characters, or -1 when there is no memory for one; with the
// signals held.
int TakeSlot(std::size_t len) {
    int n = g_slotCount;
    for (int i = 0; i < n; ++i) {
        if (g_slots[i].live) continue;
        if (i < kFixedSlots) {
            g_slots[i].name = g_fixedNames[i];
        } else {
            std::free(g_slots[i].name);
            g_slots[i].name = static_cast<char *>(std::malloc(len + 1));
            if (!g_slots[i].name) return -1;
        }
        return i;
    }
    Slot *more = static_cast<Slot *>(std::calloc(static_cast<std::size_t>(n) * 2, sizeof(Slot)));
    char *name = static_cast<char *>(std::malloc(len + 1));
    if (!more || !name) {
        std::free(more);
        std::free(name);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        more[i].name = g_slots[i].name;
        more[i].live = g_slots[i].live;
    }
    more[n].name = name;
    Slot *old = g_slots;
    g_slots = more;
    g_slotCount = n * 2;
    if (old != g_fixedSlots) std::free(old);
    return n;
}

void DropLock(OutFile *o);

void Release(OutFile *o) {
    if (o->slot >= 0) {
        SignalsHeld held;
        Slot &s = g_slots[o->slot];
        s.live = 0;
        if (o->slot >= kFixedSlots) {
            std::free(s.name);
            s.name = nullptr;
        }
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

// Of the section on outputs replaced together, below.
int SettleFor(OutFile *o, int held, bool strict);
int LockFolder(const char *target, int *err);
void UnlockFolder(int lock);
int ReplaceTogether(OutFile *const *files, int n);

void DropLock(OutFile *o) {
    if (o->lock >= 0) {
        UnlockFolder(o->lock);
        o->lock = -1;
    }
}

// The first half of an open: the record reset, the target named (a symbolic link's own file)
// and checked, the new file's mode.  With fresh (Out_OpenNew) whatever stands at target plays
// no part.  Returns 1, or 0 with err set.
int Begin(OutFile *o, const char *target, bool refuseOdd, bool fresh, mode_t *mode) {
    o->f = nullptr;
    o->slot = -1;
    o->err = 0;
    o->step = "create";
    o->temp[0] = 0;
    o->sealed = false;
    o->lock = -1;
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
    if (refuseOdd && exists && S_ISDIR(st.st_mode)) return Fail(o, "create", EISDIR);
    if (refuseOdd && exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return Fail(o, "create", OUT_ENOTFILE);

    mode_t mask = umask(0);
    umask(mask);
#ifdef __EMSCRIPTEN__
    // The page's file system reports a mask of 0777 but applies none to a plain create.
    mask = 0;
#endif
    *mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 0777) : (0666 & ~mask);
    return 1;
}

// The second half: the temporary file beside the target, listed for the signal handler
// before anything can interrupt, open for writing.  Returns 1, or 0 with err set.
int MakeTemp(OutFile *o, mode_t mode) {
    std::size_t folder = FolderLength(o->target);
    std::size_t keep = std::strlen(o->target + folder);
    if (keep > kKeepOfName) keep = kKeepOfName;
    if (folder + keep + sizeof kTempTail > sizeof o->temp) return Fail(o, "create", ENAMETOOLONG);

    InstallHandlers();
    int fd;
    {
        SignalsHeld held;
        int slot = TakeSlot(folder + keep + sizeof kTempTail - 1);
        if (slot < 0) return Fail(o, "create", ENOMEM);
        char *name = g_slots[slot].name;
        std::memcpy(name, o->target, folder + keep);
        std::memcpy(name + folder + keep, kTempTail, sizeof kTempTail);
        fd = mkstemp(name);
        if (fd < 0) return Fail(o, "create", errno);
        std::strcpy(o->temp, name);
        o->slot = slot;
        g_slots[slot].live = 1;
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

void Out_RemoveTemporaries() {
    int saved = errno;
    Slot *slots = g_slots;
    int n = g_slotCount;
    for (int i = 0; i < n; ++i)
        if (slots[i].live) unlink(slots[i].name);
    errno = saved;
}

int Out_Open(OutFile *o, const char *target) {
    mode_t mode;
    if (!Begin(o, target, true, false, &mode)) return 0;
    if (!SettleFor(o, -1, false)) return 0;
    return MakeTemp(o, mode);
}

int Out_OpenNew(OutFile *o, const char *target) {
    mode_t mode;
    if (!Begin(o, target, true, true, &mode)) return 0;
    return MakeTemp(o, mode);
}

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
    o->sealed = false;
    DropLock(o);
}

int Out_Commit(OutFile *o) {
    if (o->err != 0 || (!o->sealed && !Seal(o))) {
        Fail(o, "write", EBADF);
        Out_Abort(o);
        return 0;
    }
    int done = Replace(o);
    o->sealed = false;
    DropLock(o);
    return done;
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
        if ((files[i]->err != 0 || (!files[i]->sealed && !Seal(files[i]))) && bad < 0) bad = i;
    if (bad < 0 && n == 1 && !Replace(files[0])) bad = 0;
    if (bad < 0 && n > 1) bad = ReplaceTogether(files, n);
    if (bad >= 0) {
        if (which) *which = bad;
        Fail(files[bad], "write", EBADF);
    }
    // What a failed rename left is no longer the run's to remove (see ReplaceTogether).
    for (int i = 0; i < n; ++i) Out_Abort(files[i]);
    return bad < 0;
}

const char *Out_Reason(const OutFile *o) {
    switch (o->err) {
    case OUT_ENOTFILE: return "not a regular file";
    case OUT_EBUSY: return "another run kept its folder locked for 10 seconds";
    case OUT_ERECORD:
        return "the unfinished replacement recorded in .outfile-replacing there names "
               "something else; it is left for you to look at";
    default: return std::strerror(o->err);
    }
}

const char *Out_Message(const OutFile *o, char *buf, std::size_t size) {
    std::snprintf(buf, size, "cannot %s %s: %s", o->step, o->target, Out_Reason(o));
    return buf;
}

// ---- Outputs replaced together ------------------------------------------------------------

namespace {

// The record of a set being renamed: a head line, then for each output its temporary file's
// name and its target's, each ended by a 0 byte (names may hold any other byte), then an end
// line.  Names are of the record's own folder, without any folder part.
const char kRecord[] = ".outfile-replacing";
const char kRecordHead[] = "outfile replacing 1\n";
const char kRecordEnd[] = "end\n";
const long kRecordMax = 1L << 20;  // far more than 1024 outputs' names take
const double kLockWait = 10.0;     // seconds a run waits for another's lock

// The folders whose lock this process holds, each with the number of outputs sharing it: a
// second open of a locked folder would be a second lock, which the first one would block.
struct FolderLock {
    int fd;
    dev_t dev;
    ino_t ino;
    int users;
};
const int kLocks = 8;
FolderLock g_locks[kLocks];

// The folder part of target as a name to open ("." for the working directory).
void FolderOf(const char *target, char *folder) {
    std::size_t n = FolderLength(target);
    if (n == 0) {
        std::strcpy(folder, ".");
    } else {
        std::memcpy(folder, target, n);
        folder[n] = 0;
    }
}

double Seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Tries the lock, then waits for it with a bound.  0 when another run kept it all that time;
// 1 when it is held, or when the file system has no locks (there is no one to take turns with).
int WaitForLock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno != EWOULDBLOCK && errno != EINTR) return 1;
    const double until = Seconds() + kLockWait;
    long pause = 2000000;  // ns, doubling to 50 ms
    while (Seconds() < until) {
        struct timespec ts = {0, pause};
        nanosleep(&ts, nullptr);
        if (pause < 50000000) pause *= 2;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno != EWOULDBLOCK && errno != EINTR) return 1;
    }
    return 0;
}

// The lock entry of target's folder, if this process holds it; -1 otherwise.
int HeldLock(const struct stat &st) {
    for (int i = 0; i < kLocks; ++i)
        if (g_locks[i].users > 0 && g_locks[i].dev == st.st_dev && g_locks[i].ino == st.st_ino)
            return i;
    return -1;
}

// A share of the lock of target's folder: its entry, or -1 with *err set.
int LockFolder(const char *target, int *err) {
    char folder[sizeof(OutFile::target)];
    FolderOf(target, folder);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *err = errno ? errno : EIO;
        if (fd >= 0) close(fd);
        return -1;
    }
    int held = HeldLock(st);
    if (held >= 0) {
        close(fd);
        g_locks[held].users++;
        return held;
    }
    int slot = -1;
    for (int i = 0; i < kLocks && slot < 0; ++i)
        if (g_locks[i].users == 0) slot = i;
    if (slot < 0 || !WaitForLock(fd)) {
        *err = slot < 0 ? EMFILE : OUT_EBUSY;
        close(fd);
        return -1;
    }
    g_locks[slot] = {fd, st.st_dev, st.st_ino, 1};
    return slot;
}

void UnlockFolder(int lock) {
    if (lock < 0 || g_locks[lock].users <= 0) return;
    if (--g_locks[lock].users == 0) {
        close(g_locks[lock].fd);  // the lock goes with the last descriptor
        g_locks[lock].fd = -1;
    }
}

// True when path names the folder of lock.
bool InFolder(const char *target, int lock) {
    char folder[sizeof(OutFile::target)];
    FolderOf(target, folder);
    struct stat st;
    return stat(folder, &st) == 0 && st.st_dev == g_locks[lock].dev &&
           st.st_ino == g_locks[lock].ino;
}

const char *BaseName(const char *path) { return path + FolderLength(path); }

// A name of the record's own folder: no folder part, not "." or "..".
bool PlainName(const char *n, std::size_t len) {
    return len > 0 && len <= 255 && !std::memchr(n, '/', len) && std::strcmp(n, ".") != 0 &&
           std::strcmp(n, "..") != 0;
}

// True when temp is a name Out_Open would have made for target.
bool TempFor(const char *temp, const char *target) {
    std::size_t keep = std::strlen(target);
    if (keep > kKeepOfName) keep = kKeepOfName;
    const std::size_t tail = sizeof kTempTail - 1;
    if (std::strlen(temp) != keep + tail || std::memcmp(temp, target, keep) != 0 ||
        std::memcmp(temp + keep, kTempTail, tail - 6) != 0)
        return false;
    for (std::size_t i = keep + tail - 6; i < keep + tail; ++i)
        if (!std::isalnum(static_cast<unsigned char>(temp[i]))) return false;
    return true;
}

// Walks the pairs of a record: on each call the next temp and target, 1; 0 at the end line;
// -1 for anything that is not a record of this writer's shape.
int NextPair(const char *text, std::size_t len, std::size_t *at, const char **temp,
             const char **target) {
    const std::size_t endLen = sizeof kRecordEnd - 1;
    if (len - *at == endLen && std::memcmp(text + *at, kRecordEnd, endLen) == 0) return 0;
    const char *names[2];
    for (const char *&n : names) {
        const void *nul = std::memchr(text + *at, 0, len - *at);
        if (!nul) return -1;
        std::size_t l = static_cast<std::size_t>(static_cast<const char *>(nul) - (text + *at));
        n = text + *at;
        if (!PlainName(n, l)) return -1;
        *at += l + 1;
    }
    *temp = names[0];
    *target = names[1];
    return TempFor(*temp, *target) ? 1 : -1;
}

// What a name of the folder is now: 0 missing, 1 a regular file, -1 anything else.
int Kind(int dirfd, const char *name) {
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
    return S_ISREG(st.st_mode) ? 1 : -1;
}

// Checks the whole record before a rename: every pair of the right shape, every temporary
// file missing or regular, every target missing or regular.  1 when it may be followed (and
// *named tells whether it names `wanted`), 0 when not.
int CheckRecord(int dirfd, const char *text, std::size_t len, const char *wanted, bool *named) {
    std::size_t head = sizeof kRecordHead - 1, at = head;
    if (len < head || std::memcmp(text, kRecordHead, head) != 0) return 0;
    const char *temp, *target;
    int r, pairs = 0;
    *named = false;
    while ((r = NextPair(text, len, &at, &temp, &target)) == 1) {
        if (Kind(dirfd, temp) < 0 || Kind(dirfd, target) < 0) return 0;
        if (wanted && std::strcmp(target, wanted) == 0) *named = true;
        ++pairs;
    }
    return r == 0 && pairs > 0;
}

// The record of the folder, read whole into *text (freed by the caller): 1; 0 when there is
// none; -1 when what is there cannot be a record of this writer.
int ReadRecord(int dirfd, char **text, std::size_t *len, int *err) {
    int fd = openat(dirfd, kRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        *err = errno == ELOOP ? OUT_ERECORD : errno;
        return -1;
    }
    struct stat st;
    *text = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordMax ||
        !(*text = static_cast<char *>(std::malloc(static_cast<std::size_t>(st.st_size) + 1)))) {
        *err = OUT_ERECORD;
        close(fd);
        return -1;
    }
    std::size_t got = 0, want = static_cast<std::size_t>(st.st_size);
    while (got < want) {
        ssize_t n = read(fd, *text + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    *len = got;
    (*text)[got] = 0;
    return 1;
}

// One line on standard error for a finished replacement: its names, the first few of many.
void SayFinished(const char *folder, const char *text, std::size_t len) {
    char line[1024];
    std::size_t used = 0, at = sizeof kRecordHead - 1;
    int shown = 0, more = 0;
    const char *temp, *target;
    while (NextPair(text, len, &at, &temp, &target) == 1) {
        if (shown == 4) {
            ++more;
            continue;
        }
        int n = std::snprintf(line + used, sizeof line - used, "%s%s%s", shown ? ", " : "", folder,
                              target);
        if (n > 0) used = std::min(sizeof line - 1, used + static_cast<std::size_t>(n));
        ++shown;
    }
#ifdef __EMSCRIPTEN__
    const char *me = "grapher";
#else
    const char *me = program_invocation_short_name;
#endif
    char rest[32] = "";
    if (more) std::snprintf(rest, sizeof rest, " and %d more", more);
    std::fprintf(stderr, "%s: finished replacing %s%s, which an earlier run left half done\n",
                 me && *me ? me : "outfile", line, rest);
}

// Finishes the record of the folder, if there is one (and, with wanted, if it names wanted):
// the renames whose temporary file is still there, in order; then the record goes.  1 when
// nothing is left to do; 0 with *err set when the record is refused or a rename fails (the
// record then stays).  The caller holds the folder's lock.
int FinishRecord(int lock, const char *prefix, const char *wanted, int *err) {
    int dirfd = g_locks[lock].fd;
    char *text = nullptr;
    std::size_t len = 0;
    int r = ReadRecord(dirfd, &text, &len, err);
    if (r <= 0) return r == 0;
    bool named = false;
    if (!CheckRecord(dirfd, text, len, wanted, &named)) {
        std::free(text);
        *err = OUT_ERECORD;
        return 0;
    }
    if (wanted && !named) {
        std::free(text);
        return 1;  // another set's, and none of this output's business
    }
    std::size_t at = sizeof kRecordHead - 1;
    const char *temp, *target;
    int renamed = 0, failed = 0;
    while (NextPair(text, len, &at, &temp, &target) == 1) {
        if (Kind(dirfd, temp) != 1) continue;
        if (renameat(dirfd, temp, dirfd, target) == 0) {
            ++renamed;
        } else if (!failed) {
            failed = errno;
        }
    }
    SyncFd(dirfd);
    if (!failed) unlinkat(dirfd, kRecord, 0);
    if (renamed) SayFinished(prefix, text, len);
    std::free(text);
    *err = failed;
    return !failed;
}

// Finishes what an earlier run left for o's target before a new output of it is made.  held
// is the folder's lock when o already has it.  A strict open (one of a set) is refused with a
// record it cannot follow, which its own commit could not get past; a plain one goes on.
int SettleFor(OutFile *o, int held, bool strict) {
    char prefix[sizeof(OutFile::target)];
    std::size_t n = FolderLength(o->target);
    std::memcpy(prefix, o->target, n);
    prefix[n] = 0;
    char path[sizeof(OutFile::target) + sizeof kRecord];
    std::snprintf(path, sizeof path, "%s%s", prefix, kRecord);
    struct stat st;
    if (lstat(path, &st) != 0) return 1;  // the usual case: nothing was left
    int err = 0;
    int lock = held >= 0 ? held : LockFolder(o->target, &err);
    if (lock < 0) return Fail(o, o->step, err);
    int done = FinishRecord(lock, prefix, BaseName(o->target), &err);
    if (held < 0) UnlockFolder(lock);
    if (done || (!strict && err == OUT_ERECORD)) return 1;
    return Fail(o, o->step, err);
}

// The record for a set, written whole under a temporary name, synced and renamed into place.
int WriteRecord(int lock, const char *prefix, OutFile *const *files, int n, int *err) {
    std::size_t size = sizeof kRecordHead + sizeof kRecordEnd;
    for (int i = 0; i < n; ++i)
        size += std::strlen(BaseName(files[i]->temp)) + std::strlen(BaseName(files[i]->target)) + 2;
    char *text = static_cast<char *>(std::malloc(size));
    char path[sizeof(OutFile::target) + sizeof kRecord + sizeof kTempTail];
    std::snprintf(path, sizeof path, "%s%s%s", prefix, kRecord, kTempTail);
    int fd = text ? mkstemp(path) : -1;
    if (fd < 0) {
        *err = text ? errno : ENOMEM;
        std::free(text);
        return 0;
    }
    std::size_t len = 0;
    auto put = [&](const char *s, std::size_t l) {
        std::memcpy(text + len, s, l);
        len += l;
    };
    put(kRecordHead, sizeof kRecordHead - 1);
    for (int i = 0; i < n; ++i) {
        put(BaseName(files[i]->temp), std::strlen(BaseName(files[i]->temp)) + 1);
        put(BaseName(files[i]->target), std::strlen(BaseName(files[i]->target)) + 1);
    }
    put(kRecordEnd, sizeof kRecordEnd - 1);
    std::size_t done = 0;
    while (done < len) {
        ssize_t w = write(fd, text + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    std::free(text);
    *err = done < len ? (errno ? errno : EIO) : 0;
    if (*err == 0 && SyncFd(fd) != 0) *err = errno;
    if (close(fd) != 0 && *err == 0) *err = errno;
    if (*err == 0 && renameat(AT_FDCWD, path, g_locks[lock].fd, kRecord) != 0) *err = errno;
    if (*err != 0) {
        unlink(path);
        return 0;
    }
    SyncFd(g_locks[lock].fd);
    return 1;
}

// Renames a set whose files are all sealed.  -1 when done, else the index of the file whose
// failure is reported.  Once the record is in place the temporary files are its own: a
// signal no longer removes them, and a failed rename leaves them and the record for the next
// run to finish.
int ReplaceTogether(OutFile *const *files, int n) {
    int err = 0;
    int lock = LockFolder(files[0]->target, &err);
    if (lock < 0) {
        Fail(files[0], "replace", err);
        return 0;
    }
    bool together = true;
    for (int i = 1; i < n && together; ++i) together = InFolder(files[i]->target, lock);
    if (!together) {
        // Through symbolic links into several folders: one by one, as no one record can say it.
        UnlockFolder(lock);
        for (int i = 0; i < n; ++i)
            if (!Replace(files[i])) return i;
        return -1;
    }
    char prefix[sizeof(OutFile::target)];
    std::size_t plen = FolderLength(files[0]->target);
    std::memcpy(prefix, files[0]->target, plen);
    prefix[plen] = 0;
    int bad = -1;
    {
        SignalsHeld held;
        // An earlier run's record in the folder is finished first, so this one never hides it.
        if (!FinishRecord(lock, prefix, nullptr, &err) ||
            !WriteRecord(lock, prefix, files, n, &err)) {
            Fail(files[0], "replace", err);
            UnlockFolder(lock);
            return 0;
        }
        for (int i = 0; i < n; ++i) Release(files[i]);
        for (int i = 0; i < n; ++i) {
            if (rename(files[i]->temp, files[i]->target) != 0 && bad < 0) {
                bad = i;
                Fail(files[i], "replace", errno);
            }
        }
        SyncFd(g_locks[lock].fd);
        if (bad < 0) unlinkat(g_locks[lock].fd, kRecord, 0);
    }
    UnlockFolder(lock);
    return bad;
}

}  // namespace

int Out_OpenTogether(OutFile *o, const char *target) {
    mode_t mode;
    if (!Begin(o, target, true, false, &mode)) return 0;
    int err = 0;
    int lock = LockFolder(o->target, &err);
    if (lock < 0) return Fail(o, "create", err);
    o->lock = lock;
    if (!SettleFor(o, lock, true) || !MakeTemp(o, mode)) {
        DropLock(o);
        return 0;
    }
    return 1;
}

int Out_Seal(OutFile *o) {
    if (o->err != 0 || !Seal(o)) {
        Out_Abort(o);
        return 0;
    }
    o->sealed = true;
    return 1;
}

int Out_Settle(OutFile *o, const char *target) {
    mode_t mode;
    if (!Begin(o, target, false, false, &mode)) {
        o->step = "read";
        return 0;
    }
    o->step = "read";
    return SettleFor(o, -1, true);
}

}  // namespace common
