// procio.h -- what every program of the project does first with its process: standard
// descriptors that no output file can take over, and a write to a closed pipe or past a
// file-size limit that fails like any other write instead of killing the process.
#pragma once

#include <cstdio>
#include <new>

namespace common {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later is handed one of them (an archive opened while stdout is closed would
// otherwise receive the progress text).  Ignores SIGPIPE and SIGXFSZ: a reader that went
// away or a file-size limit then shows as a failed write (EPIPE, EFBIG) that the program
// reports.  Returns 1, or 0 when a closed descriptor could not be filled.
int Proc_SetUpStdio();

// Flushes standard output and tells whether everything written to it arrived: 1 when it did,
// 0 when a write failed (full disk, closed pipe).  A program calls it before choosing its exit
// status, so a lost dialogue is reported and not passed off as success.
int Proc_StdoutOk();

// Whether the process can still have a little memory: the C++ runtime sets aside what it needs
// to throw std::bad_alloc before main, and where even that failed an allocation failure would
// end in std::terminate.  A tool calls it first; when it returns 0 it has printed "TOOL: not
// enough memory to start" and the tool ends with status 1.
int Proc_HaveMemory(const char *tool);

// Flushes standard output, keeping the reason of the first failure for Proc_Finish: a tool
// flushes its prompt with it.  Returns 1, or 0 when the flush failed.
int Proc_Flush();

// The end of a tool's run: when standard output lost anything, says so on standard error as
// "TOOL: cannot write to standard output: REASON" and turns a status of 0 into 1.  Returns the
// status to exit with.
int Proc_Finish(const char *tool, int status);

// A tool's answer to "--help" or "--version" as its only argument: prints usage or
// "TOOL VERSION" and sets *status (0, or 1 when standard output failed); returns 1 when it
// answered, 0 when the arguments are the tool's own business.  Touches no file.
int Proc_HelpVersion(int argc, char **argv, const char *tool, const char *version, const char *usage,
                     int *status);

// A tool's main, the same for every tool: standard descriptors set up (Proc_SetUpStdio), 1
// when memory is lacking from the start (Proc_HaveMemory), --help and --version answered
// (Proc_HelpVersion); otherwise the status of run (), or of out_of_memory () when run throws
// std::bad_alloc.
template <class Run, class OutOfMemory>
int Proc_Main(int argc, char **argv, const char *tool, const char *version, const char *usage,
              Run run, OutOfMemory out_of_memory) {
    Proc_SetUpStdio();
    if (!Proc_HaveMemory(tool)) return 1;
    int status;
    if (Proc_HelpVersion(argc, argv, tool, version, usage, &status)) return status;
    try {
        return run();
    } catch (const std::bad_alloc &) {
        return out_of_memory();
    }
}

// The plain out_of_memory of Proc_Main: message on standard error, status 1.
inline auto Proc_OutOfMemory(const char *message) {
    return [message] {
        std::fputs(message, stderr);
        return 1;
    };
}

// Proc_Main for a tool that talks on standard output: either status goes through Proc_Finish,
// so a lost line of its dialogue still fails the run.
template <class Run, class OutOfMemory>
int Proc_MainFinish(int argc, char **argv, const char *tool, const char *version, const char *usage,
                    Run run, OutOfMemory out_of_memory) {
    return Proc_Main(
        argc, argv, tool, version, usage, [&] { return Proc_Finish(tool, run()); },
        [&] { return Proc_Finish(tool, out_of_memory()); });
}

}  // namespace common
