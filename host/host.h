// host.h -- the process entry: host options, the machine, the front end, then the program.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Parses the host options, builds the machine (vpc::Reset) for the chosen front end (the SDL
// window, or headless with --headless), installs the frame hook and calls programMain,
// returning what it returns.  Before the program starts it returns 2 for bad options, a bad
// key script or -e text, headless without input, or no display (one line on stderr), 0
// after --help and after --version (which prints version, or the bare name when null), or 1
// when standard output did not take the answer, 1 when the machine's memory cannot be had.  At the
// frame cap it ends the process with exit(124); closing the window ends it with exit(0); a --shot
// ends it with exit(0) once written, exit(1) when it cannot be; so the program's atexit handler
// runs in every case. SIGINT, SIGTERM and SIGHUP end it the same way at the machine's next poll
// point: headless with 128 + the signal, in the window as a close.  Any allocation of the host that
// fails ends the process with one line naming what it was for and exit(1).  On a terminal, the line
// of the program's report is ended after its exit handler has run. The machine's data folder is
// share/grapher beside the binary's bin/.
int Host_Run(int argc, char **argv, int (*programMain)(), const char *version = nullptr);

// Hands key bytes to the keyboard controller (vpc::QueueScan): the one way the front ends'
// keys and the key script's reach the program, where a running key recording
// (host/keyrecord.h) takes them down at the frame that delivers them.  betweenFrames: handed
// while the BIOS waits for a key after a present, so the next present's frame.
void Host_ToController(const std::uint8_t *bytes, int n, bool betweenFrames);

// Hands the program every queued key byte it will take now: the controller passes one byte
// per interrupt, so this keeps delivering while that still makes progress.
void Host_DeliverKeys();

// The front ends' keys: bytes their key events turned into go to the key queue
// (host/keyqueue.h); at each presented frame Host_FrameKeys hands the keyboard controller the
// bytes that frame may take and delivers them.  Host_FlushKeys hands over everything queued,
// for the BIOS waiting for a keystroke, which keeps its own buffer in order.  Both return
// how many bytes went.  The headless key script keeps its own schedule and does not pass
// through the queue.
void Host_QueueKeys(const std::vector<std::uint8_t> &bytes);
int Host_FrameKeys();
int Host_FlushKeys();

// Ends the process through the exit path (the program's exit handler runs); the frame hook
// does nothing from then on.
[[noreturn]] void Host_Exit(int status);

// True when GRAPHER_SPIN is set (to anything but "" or "0"): the display as it was before
// the machine learned to wait, every status poll answered at once and every frame drawn in
// the window.  A benchmark's knob for measuring what the waiting saves, not a user option.
bool Host_Spin();

// Frames presented since the program started (counted by the frame hook).
std::uint64_t Host_Frames();

}  // namespace host
