// cf.h -- the CF resource archive: a directory of names and offsets followed by the
// entries' bytes, read as a whole file, a named entry, or a cursor inside the current one.
//
// File: "CF", int32 count, count x { name bytes, 0, int32 offset }, then the data.
// Entry i runs from its offset to the offset of entry i+1; the last to the end of file.
// A name starting with "../" or "..\" (or any name without an archive) is a disk file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace grapher {

enum { CF_OPEN = 0x12321, CF_MAXNAME = 1023 };

struct CFEntry {
    char *name;        // dynamic-heap block owned by this field (inside the dir block)
    std::int32_t pos;  // absolute file offset of the first data byte
};

struct CFArchive {
    std::FILE *file;
    char sig[2];
    std::int32_t count;
    CFEntry *dir;  // dynamic-heap block owned by this field; null for count 0
    std::int32_t curr;
    std::uint32_t state;  // CF_OPEN while open
    std::int64_t fsize;   // size of the archive file, for the last entry's extent
};

// The program's one archive.
extern CFArchive cf;

// cf back at its program-start value (all zero, not open).  A stream left open is closed
// first, so no file handle is lost; its directory is the dynamic heap's to forget.
void CF_ResetState();

// 1 open; 0 cannot open / not "CF"; -1 broken directory (negative count, a directory that
// cannot fit in the file, a name over 1023 bytes, any short read) or no heap space.  On
// failure the file is closed and everything allocated is freed again.
int CF_Load(CFArchive *a, const char *filename);
// Up to length bytes from offset into the named entry or disk file; count read or -1.
int CF_Read(CFArchive *a, void *buf, int offset, int length, const char *name);
// 1 current; 0 no such name; -1 refused record or positioning failed.
int CF_Curr(CFArchive *a, const char *name);
// Next bytes of the current entry after moving skip bytes; count read or -1 refused.
int CF_CRead(CFArchive *a, void *buf, int skip, int length);
// Positions offset bytes into the current entry (0 = its first byte).  1, or 0 for a
// refused record or an offset outside 0..entry size.
int CF_CSeek(CFArchive *a, int offset);
// Size in bytes of the current entry; -1 for a refused record.
std::int64_t CF_CSize(CFArchive *a);
// 1 closed; 0 refused (not open) or a free failed.  The stream is closed only once.
int CF_Close(CFArchive *a);

}  // namespace grapher
