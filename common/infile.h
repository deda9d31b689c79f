// infile.h -- the one way the tools open an input: a FIFO nobody writes to, a folder or a
// device is refused at once instead of being waited on or read for ever.
#pragma once

#include <cstdio>

namespace common {

// What In_Open sets *err to for a name that is there but is not a regular file.
const int IN_ENOTFILE = -1;

// Opens name for reading in mode ("rb" or "r").  The open itself is non-blocking, so a FIFO
// without a writer cannot hold it up; the descriptor it gives is then checked, not the name
// (a name swapped for a FIFO meanwhile is caught), and anything but a regular file is closed
// again.  Reads block as usual.  Returns the stream, or null with *err an errno or
// IN_ENOTFILE.
std::FILE *In_Open(const char *name, const char *mode, int *err);

}  // namespace common
