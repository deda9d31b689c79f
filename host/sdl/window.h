// window.h -- the SDL2 window front end: shows the machine's display after each presented
// frame and turns SDL key events into scan code set 1 bytes for the keyboard controller.
#pragma once

#include <string>

#include "host/options.h"

namespace host {

// Opens the window for the machine as it stands (call after vpc::Reset).  1 on success; 0
// when no display can be opened, with the reason (one line, no newline) in *error.
int Win_Open(const HostOptions &opt, std::string *error);
// Draws the machine's display into the window: title and window size follow the mode.
void Win_Present();
// Turns the events that came into key bytes in the key queue (the frame hook hands them to
// the machine); a closed window ends the process with exit(0).
void Win_PumpEvents();
// Waits for the user's next key event and hands it, with everything queued, to the machine
// (true); a closed window ends the process with exit(0).
bool Win_WaitKey();
// Closes the window and SDL; safe to call more than once or without Win_Open.
void Win_Close();
// Forgets the window without a word to the display server: for the process's exit, which
// may be under way because that server has gone (a teardown would then wait forever); the
// server drops the window with the connection.
void Win_Abandon();

}  // namespace host
