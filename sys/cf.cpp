// cf.cpp -- the CF archive reader.  The archive is outside input: every count, offset and
// name length is checked before it is used, and a failed load leaves nothing open.
#include "sys/cf.h"

#include <cstring>

#include "common/le.h"
#include "sys/mem.h"
#include "sys/platform.h"

namespace grapher {

CFArchive cf;

static bool IsOpen(const CFArchive *a) { return a && a->state == CF_OPEN && a->file; }

static bool ReadI32(std::FILE *f, std::int32_t *v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = static_cast<std::int32_t>(common::Le32(b));
    return true;
}

// Releases what a load or an open archive holds: names last to first (their owner slots
// lie inside the directory block), then the directory.  false when a free fails.
static bool FreeDir(CFArchive *a, int nnames) {
    for (int i = nnames - 1; i >= 0; --i)
        if (a->dir[i].name && !Mem_DFree(&a->dir[i].name)) return false;
    if (a->dir && !Mem_DFree(&a->dir)) return false;
    a->dir = nullptr;
    return true;
}

static int FailLoad(CFArchive *a, int nnames, int result) {
    if (a->dir) FreeDir(a, nnames);
    if (a->file) std::fclose(a->file);
    a->file = nullptr;
    a->dir = nullptr;
    a->count = 0;
    a->state = 0;
    return result;
}

int CF_Load(CFArchive *a, const char *filename) {
    if (!a || !filename) return 0;
    if (IsOpen(a)) CF_Close(a);  // reloading a record must not leak its stream
    a->file = nullptr;
    a->dir = nullptr;
    a->count = 0;
    a->curr = 0;
    a->state = 0;
    a->fsize = 0;
    a->file = Plat_OpenRead(filename);
    if (!a->file) return 0;
    if (std::fread(a->sig, 1, 2, a->file) != 2 || a->sig[0] != 'C' || a->sig[1] != 'F')
        return FailLoad(a, 0, 0);
    if (std::fseek(a->file, 0, SEEK_END) != 0) return FailLoad(a, 0, -1);
    a->fsize = std::ftell(a->file);
    if (a->fsize < 0 || std::fseek(a->file, 2, SEEK_SET) != 0) return FailLoad(a, 0, -1);
    std::int32_t count;
    if (!ReadI32(a->file, &count)) return FailLoad(a, 0, -1);
    // Every entry needs at least its terminating 0 and its offset: a count that cannot fit
    // in the file is nonsense, whatever the heap could hold.
    if (count < 0 || 6 + 5 * static_cast<std::int64_t>(count) > a->fsize) return FailLoad(a, 0, -1);
    a->count = count;
    if (count > 0) {
        if (!Mem_DAlloc(&a->dir, static_cast<std::uint64_t>(count) * sizeof(CFEntry)))
            return FailLoad(a, 0, -1);
        for (int i = 0; i < count; ++i) a->dir[i].name = nullptr, a->dir[i].pos = 0;
    }
    char name[CF_MAXNAME + 1];
    for (int i = 0; i < count; ++i) {
        int len = 0;
        for (;;) {
            int c = std::fgetc(a->file);
            if (c == EOF) return FailLoad(a, i, -1);
            if (c == 0) break;
            if (len == CF_MAXNAME) return FailLoad(a, i, -1);
            name[len++] = static_cast<char>(c);
        }
        name[len] = 0;
        if (!Mem_DAlloc(&a->dir[i].name, static_cast<std::uint64_t>(len) + 1))
            return FailLoad(a, i, -1);
        std::memcpy(a->dir[i].name, name, static_cast<std::size_t>(len) + 1);
        if (!ReadI32(a->file, &a->dir[i].pos)) return FailLoad(a, i + 1, -1);
    }
    a->curr = 0;
    a->state = CF_OPEN;
    return 1;
}

// Bytes of entry i, never negative (offsets that go backwards make an empty entry) and
// never past the end of the file (a cut archive holds only what is there).
static std::int64_t EntrySize(const CFArchive *a, int i) {
    std::int64_t end = (i + 1 < a->count) ? a->dir[i + 1].pos : a->fsize;
    if (end > a->fsize) end = a->fsize;
    std::int64_t n = end - a->dir[i].pos;
    return n < 0 ? 0 : n;
}

static int Find(const CFArchive *a, const char *name) {
    for (int i = 0; i < a->count; ++i)
        if (std::strcmp(a->dir[i].name, name) == 0) return i;
    return -1;
}

static int ReadDisk(void *buf, int offset, int length, const char *name) {
    if (offset < 0) return -1;
    std::FILE *f = Plat_OpenRead(name);
    if (!f) return -1;
    if (std::fseek(f, offset, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    std::size_t n =
        (length > 0 && buf) ? std::fread(buf, 1, static_cast<std::size_t>(length), f) : 0;
    std::fclose(f);
    return static_cast<int>(n);
}

int CF_Read(CFArchive *a, void *buf, int offset, int length, const char *name) {
    if (!name) return -1;
    const bool up = name[0] == '.' && name[1] == '.' && (name[2] == '/' || name[2] == '\\');
    if (!a || up) return ReadDisk(buf, offset, length, up ? name + 3 : name);
    if (!IsOpen(a)) return -1;
    int i = Find(a, name);
    if (i < 0 || offset < 0) return -1;
    std::int64_t at = static_cast<std::int64_t>(a->dir[i].pos) + offset;
    if (a->dir[i].pos < 0 || std::fseek(a->file, at, SEEK_SET) != 0) return -1;
    std::int64_t want = length < 0 ? 0 : length;
    if (i + 1 < a->count) {
        std::int64_t left = static_cast<std::int64_t>(a->dir[i + 1].pos) - a->dir[i].pos - offset;
        if (left < 0) left = 0;
        if (want > left) want = left;
    }
    a->curr = i;
    if (want == 0 || !buf) return 0;
    return static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(want), a->file));
}

int CF_Curr(CFArchive *a, const char *name) {
    if (!IsOpen(a) || !name) return -1;
    int i = Find(a, name);
    if (i < 0) return 0;
    if (a->dir[i].pos < 0 || std::fseek(a->file, a->dir[i].pos, SEEK_SET) != 0) return -1;
    a->curr = i;
    return 1;
}

int CF_CRead(CFArchive *a, void *buf, int skip, int length) {
    if (!IsOpen(a) || a->curr < 0 || a->curr >= a->count) return -1;
    if (skip != 0) std::fseek(a->file, skip, SEEK_CUR);
    std::int64_t want = length < 0 ? 0 : length;
    if (a->curr + 1 < a->count) {
        std::int64_t left =
            static_cast<std::int64_t>(a->dir[a->curr + 1].pos) - std::ftell(a->file);
        if (left < 0) left = 0;
        if (want > left) want = left;
    }
    if (want == 0 || !buf) return 0;
    return static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(want), a->file));
}

int CF_CSeek(CFArchive *a, int offset) {
    if (!IsOpen(a) || a->curr < 0 || a->curr >= a->count) return 0;
    // Only positions inside the entry (its end included) are offered: a loader that
    // believes a header's offset must not wander into the next entry.
    if (offset < 0 || offset > EntrySize(a, a->curr) || a->dir[a->curr].pos < 0) return 0;
    std::int64_t at = static_cast<std::int64_t>(a->dir[a->curr].pos) + offset;
    return std::fseek(a->file, at, SEEK_SET) == 0 ? 1 : 0;
}

std::int64_t CF_CSize(CFArchive *a) {
    if (!IsOpen(a) || a->curr < 0 || a->curr >= a->count) return -1;
    return EntrySize(a, a->curr);
}

int CF_Close(CFArchive *a) {
    if (!IsOpen(a)) return 0;
    std::fclose(a->file);
    a->file = nullptr;  // whatever happens below, the stream is gone and never closed again
    if (!FreeDir(a, a->count)) return 0;
    a->state = 0;
    return 1;
}

void CF_ResetState() {
    if (cf.state == CF_OPEN && cf.file) std::fclose(cf.file);
    std::memset(&cf, 0, sizeof cf);
}

}  // namespace grapher
