// window.h -- the SDL2 window front end: shows the machine's display after each presented
// frame and turns SDL key events into scan code set 1 bytes for the keyboard controller.
#pragma once

#include <string>

#include "host/options.h"

namespace host {

// Opens the window for the machine as it stands (call after vpc::Reset), hidden until the
// display shows its first graphics frame (or a second has passed).  1 on success; 0 when no
// display can be opened, with the reason (one line naming the display, no newline) in *error.
int Win_Open(const HostOptions &opt, std::string *error);
// Draws the machine's display into the window when it changed: title and window size follow
// the mode.  The first graphics frame shows the window, already fitted.
void Win_Present();
// Turns the events that came into key bytes in the key queue (the frame hook hands them to
// the machine); a closed window, or one destroyed by another program, ends the process with
// exit(0) (the latter with one line on stderr), a lost display connection with exit(1).
void Win_PumpEvents();
// Waits for the user's next key event and hands it, with everything queued, to the machine
// (true); ends the process as Win_PumpEvents does.
bool Win_WaitKey();
// Closes the window and SDL; safe to call more than once or without Win_Open.
void Win_Close();
// Forgets the window without a word to the display server: for the process's exit, which
// may be under way because that server has gone (a teardown would then wait forever); the
// server drops the window with the connection.
void Win_Abandon();

}  // namespace host
