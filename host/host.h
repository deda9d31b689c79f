// host.h -- the process entry: host options, the machine, the front end, then the program.
#pragma once

#include <cstdint>

namespace host {

// Parses the host options, builds the machine (vpc::Reset) for the chosen front end (the SDL
// window, or headless with --headless), installs the frame hook and calls programMain,
// returning what it returns.  Before the program starts it returns 2 for bad options, a bad
// key script or -e text, headless without input, or no display (one line on stderr), 0
// after --help and after --version (which prints version, or the bare name when null).  At
// the frame cap it ends the process with exit(124); closing the window ends it with exit(0);
// a --shot ends it with exit(0) once written, exit(1) when it cannot be; so the program's
// atexit handler runs in every case.
int Host_Run(int argc, char **argv, int (*programMain)(), const char *version = nullptr);

// Hands the program every queued key byte it will take now: the controller passes one byte
// per interrupt, so this keeps delivering while that still makes progress.
void Host_DeliverKeys();

// Ends the process through the exit path (the program's exit handler runs); the frame hook
// does nothing from then on.
[[noreturn]] void Host_Exit(int status);

// Frames presented since the program started (counted by the frame hook).
std::uint64_t Host_Frames();

}  // namespace host
