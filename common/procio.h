// procio.h -- what every program of the project does first with its process: standard
// descriptors that no output file can take over, and a write to a closed pipe or past a
// file-size limit that fails like any other write instead of killing the process.
#pragma once

#include <cstdio>
#include <new>
#include <string>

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

// A tool's answer to --help (which 1) or --version (which 2): prints the usage or "TOOL
// VERSION" on standard output and returns the status, 0, or 1 when standard output failed.
// Touches no file.
int Proc_Answer(int which, const char *tool, const char *version, const char *usage);

// Whether arg is one of the arguments every tool answers itself: 1 for "--help" and "-h", 2 for
// "--version", 0 for any other.
int Proc_Answered(const char *arg);

// An argument as a message may show it: control characters as \xHH, the rest as it is, so a
// refused argument cannot move the cursor or end the line it is quoted in.
std::string Proc_Shown(const char *arg);

// Refuses one argument: "TOOL: unknown argument 'ARG'" and the usage on standard error.
// Returns 2, the status of a bad argument.
int Proc_Refuse(const char *tool, const char *arg, const char *usage);

// A tool that takes no arguments of its own: see Proc_Args.
inline int Proc_NoArgs(int, char **, int) { return 0; }

// A tool's arguments, all read before it opens, creates or asks for anything.  take (argc,
// argv, i) is the tool's own reading of argv[i] (never --help, -h or --version): how many
// arguments it takes there (1, or 2 for an option with its value), 0 when it does not know
// argv[i], or -1 when it has said on standard error what is wrong with it.  The first argument
// that is not taken ends the run with status 2 (after the usage, and "unknown argument" for a
// 0); otherwise --help or -h anywhere is answered before --version (Proc_Answer).  Returns 1
// when the run ends here (*status set), 0 when the tool goes on to its work.
template <class Take>
int Proc_Args(int argc, char **argv, const char *tool, const char *version, const char *usage,
              Take take, int *status) {
    int help = 0;
    for (int i = 1; i < argc;) {
        if (int a = Proc_Answered(argv[i])) {
            if (help == 0 || a == 1) help = a;
            ++i;
            continue;
        }
        const int n = take(argc, argv, i);
        if (n > 0) {
            i += n;
            continue;
        }
        if (n == 0) {
            *status = Proc_Refuse(tool, argv[i], usage);
        } else {
            std::fputs(usage, stderr);
            *status = 2;
        }
        return 1;
    }
    if (help == 0) return 0;
    *status = Proc_Answer(help, tool, version, usage);
    return 1;
}

// A tool's main, the same for every tool: standard descriptors set up (Proc_SetUpStdio), 1
// when memory is lacking from the start (Proc_HaveMemory), the arguments read (Proc_Args, with
// the tool's take); otherwise the status of run (), or of out_of_memory () when run throws
// std::bad_alloc.
template <class Take, class Run, class OutOfMemory>
int Proc_Main(int argc, char **argv, const char *tool, const char *version, const char *usage,
              Take take, Run run, OutOfMemory out_of_memory) {
    Proc_SetUpStdio();
    if (!Proc_HaveMemory(tool)) return 1;
    int status;
    if (Proc_Args(argc, argv, tool, version, usage, take, &status)) return status;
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
template <class Take, class Run, class OutOfMemory>
int Proc_MainFinish(int argc, char **argv, const char *tool, const char *version, const char *usage,
                    Take take, Run run, OutOfMemory out_of_memory) {
    return Proc_Main(
        argc, argv, tool, version, usage, take, [&] { return Proc_Finish(tool, run()); },
        [&] { return Proc_Finish(tool, out_of_memory()); });
}

}  // namespace common
