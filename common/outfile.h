// outfile.h -- the one way every program of the project writes an output file: whole or not
// at all.  The bytes go to a temporary file beside the target, which is synced and renamed
// over the target only when all of it is written; any failure removes it and leaves the
// target as it was.
#pragma once

#include <cstddef>
#include <cstdio>

namespace common {

// One output being written.  Plain record: fill it with Out_Open, write through `f` (stdio)
// or Out_Write, end it with Out_Commit (or Out_CommitAll) or Out_Abort.
struct OutFile {
    std::FILE *f = nullptr;  // the temporary file, open for writing; null when not open
    int slot = -1;           // its entry in the list of temporary names removed on a signal
    int err = 0;             // errno of the first failure, 0 while none
    const char *step = "";   // what failed: "create", "write", "replace"
    char target[4096] = {0}; // the file that is replaced (a symbolic link's own file)
    char temp[4096] = {0};   // the temporary file's name
};

// Makes a temporary file with mkstemp in the target's folder, with the mode the target has
// (or an ordinary new file's mode).  A target that exists and is not a regular file (a
// folder, a FIFO, a device) is refused, as a rename would put a file in its place.  On the
// first use installs handlers for SIGINT, SIGTERM and SIGHUP where they have their default
// action: they remove every temporary file still open, then end the process with the signal.
// Returns 1, or 0 with err and step set (nothing is left behind).
int Out_Open(OutFile *o, const char *target);

// Writes n bytes; 1, or 0 with err set.  A write after a failure fails again.
int Out_Write(OutFile *o, const void *p, std::size_t n);

// Flushes, syncs and closes the temporary file, renames it over the target and syncs the
// folder.  Returns 1, or 0 with err and step set; on failure the temporary file is removed
// and the target is untouched.
int Out_Commit(OutFile *o);

// Commits several outputs together: every one is flushed, synced and closed before the first
// is renamed, so a failure in any of them replaces none.  Returns 1, or 0 with the failing
// file's err and step set (its index in *which, when which is not null); every temporary
// file is then removed.
int Out_CommitAll(OutFile *const *files, int n, int *which);

// For an output that must never take the place of another file (a screenshot): opened as
// Out_Open opens, but whatever stands at target now plays no part; the file gets an ordinary
// new file's mode.  target names the folder the temporary file goes to.  Returns as Out_Open.
int Out_OpenNew(OutFile *o, const char *target);

// Seals the temporary file (as Out_Commit does, once) and gives it the name `name`, in the
// folder Out_OpenNew was given, only where nothing of that name exists: link(2) (or a rename
// that refuses to replace, where the file system has no links) fails on a name that is
// taken, whoever took it and however late, so no check can be overtaken by another process.
// In a web page (one process, neither call) a check then the rename is the same.  Returns 1
// when the file has the name; -1 when the name is taken, the sealed temporary file kept for
// another name; 0 on a failure, with err and step set and the temporary file removed.
int Out_CommitNew(OutFile *o, const char *name);

// Closes and removes the temporary file; the target stays as it was.  Safe to call twice.
void Out_Abort(OutFile *o);

// Removes every temporary file still open (the records stay; Out_Abort may follow).  Only
// unlink: safe in a signal handler, for a program that handles the signals itself and ends
// the process from its handler.
void Out_RemoveTemporaries();

// One line for a failure: "cannot STEP TARGET: REASON" into buf (cut to size).
const char *Out_Message(const OutFile *o, char *buf, std::size_t size);

}  // namespace common
