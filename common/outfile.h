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
    std::FILE *f = nullptr;   // the temporary file, open for writing; null when not open
    int slot = -1;            // its entry in the list of temporary names removed on a signal
    int err = 0;              // errno of the first failure (or an OUT_E code), 0 while none
    const char *step = "";    // what failed: "create", "write", "replace", "read"
    char target[4096] = {0};  // the file that is replaced (a symbolic link's own file)
    char temp[4096] = {0};    // the temporary file's name
    bool sealed = false;      // written, synced and closed by Out_Seal, waiting for its commit
    int lock = -1;            // the folder lock it holds a share of (Out_OpenTogether), or -1
};

// Failures that are not an errno (err holds them; Out_Reason words them).
const int OUT_ENOTFILE = -1;  // the target exists and is not a regular file
const int OUT_EBUSY = -2;     // another run kept the folder's lock for longer than the bound
const int OUT_ERECORD = -3;   // an unfinished replacement's record that this writer did not make

// Makes a temporary file with mkstemp in the target's folder, with the mode the target has
// (or an ordinary new file's mode).  A target that exists and is not a regular file (a
// folder, a FIFO, a device) is refused, as a rename would put a file in its place.  A
// replacement of the target that an earlier run left half done is finished first (see
// Out_CommitAll).  Installs handlers for the signals that end a process from outside
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPIPE)
// where they have their default action: with every other signal held off, they remove every
// temporary file still open, then end the process with the signal.  Returns 1, or 0 with err
// and step set (nothing is left behind).
int Out_Open(OutFile *o, const char *target);

// Writes n bytes; 1, or 0 with err set.  A write after a failure fails again.
int Out_Write(OutFile *o, const void *p, std::size_t n);

// Flushes, syncs and closes the temporary file, renames it over the target and syncs the
// folder.  Returns 1, or 0 with err and step set; on failure the temporary file is removed
// and the target is untouched.
int Out_Commit(OutFile *o);

// Commits several outputs together, all or none, even across a kill: see the section below.
// Returns 1, or 0 with the failing file's err and step set (its index in *which, when which
// is not null); every temporary file is then removed.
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

// The REASON of Out_Message alone: the system's words for an errno, or those of an OUT_E code.
const char *Out_Reason(const OutFile *o);

// ---- Outputs replaced together ------------------------------------------------------------
//
// Out_CommitAll replaces a set of outputs of one folder all or none, whatever ends the run:
// every file is flushed, synced and closed first; then a small record of which temporary file
// becomes which name is written beside them (to a temporary name, synced, renamed to
// ".outfile-replacing"), the files are renamed in order and the record is removed.  A run
// killed among the renames leaves the record, and the next Out_Open of one of its names (or
// Out_Settle) finishes it forward -- the renames whose temporary file is still there, in order
// -- and says so in one line on standard error.  Only a record of temporary files and targets
// in its own folder is followed; any other is refused and left for a person.  Outputs whose
// targets lie in different folders (through symbolic links) are renamed one by one.
//
// Two runs writing the same set at once take turns: Out_OpenTogether takes an exclusive lock
// on the folder itself (flock on the folder opened O_RDONLY|O_DIRECTORY, so no lock file can
// be deleted under a waiter), held until the set's commit or abort.  The lock is tried, then
// waited for at most 10 seconds, then the open is refused (OUT_EBUSY).

// Out_Open for an output of a set that Out_CommitAll will replace: takes a share of the
// folder's lock before anything else.  Returns 1, or 0 with err and step set.
int Out_OpenTogether(OutFile *o, const char *target);

// Flushes, syncs and closes the temporary file now, so that a set of many outputs needs no
// descriptor per file; Out_CommitAll (or Out_Commit) renames it later.  Returns 1, or 0 with
// err set and the temporary file removed.
int Out_Seal(OutFile *o);

// Finishes a replacement of target that an earlier run left half done, before target is read
// (a tool reading a pair another of its runs writes).  o only carries the failure: returns 1
// (nothing to finish, or finished), or 0 with err set and step "read".
int Out_Settle(OutFile *o, const char *target);

}  // namespace common
