// keyrecord.h -- --record-keys (and the page's "Save keys"): every key byte the program
// receives, by the frame that delivers it, kept as a key script that replays the session.
//
// The script is `down NAME` and `up NAME` steps with `wait N` between them, `and down NAME`
// or `and up NAME` for the further keys of one frame, so that `grapher --headless --keys`
// hands the keyboard controller the same bytes at the same presented frames.  Names are the
// US-position keys whose bytes the program got (keytable.h), whatever the user's layout
// typed.  The text stays within what --keys reads (kMaxScriptBytes); past that the recording
// stops with one line and the session goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// Starts a recording, forgetting any earlier one; lines about it (its stop at the size
// limit) go to log, when not null.
void KeyRec_Start(std::FILE *log);
// Back to the start: no recording, nothing kept.
void KeyRec_ResetState();
bool KeyRec_On();
// One byte handed to the keyboard controller, delivered at presented frame `frame` (1 for
// the first present).  Frames never go back; a byte of an earlier frame joins the last one.
void KeyRec_Byte(std::uint64_t frame, std::uint8_t byte);
// The key script of what was recorded, ending at presented frame lastFrame (a last wait
// carries it there, so a --shot of the replay is the session's last picture).
std::string KeyRec_Script(std::uint64_t lastFrame);
// Key presses and releases in the script.
std::uint64_t KeyRec_Events();

// Writes KeyRec_Script (lastFrame) to path through common/outfile, whole or not at all, and
// says in one line on log what it holds or why it was lost.  1 when written.
int KeyRec_Write(const std::string &path, std::uint64_t lastFrame, std::FILE *log);

}  // namespace host
