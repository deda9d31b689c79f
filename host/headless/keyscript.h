// keyscript.h -- the key script: a text of steps turned into key presses and releases at
// numbered presented frames, and the feeder that hands them to the keyboard controller.
//
// Steps, one a line: `type TEXT` (TEXT is everything after the one blank behind `type`),
// `key NAME`, `down NAME`, `up NAME`, `and down NAME`, `and up NAME`, `wait N`; blank lines
// and lines starting with # are skipped.  Timing, in presented frames, starting at the
// present of frame 1:
//   key NAME   press at frame f, release at f+1; the next step starts at f+2
//   type TEXT  each character as `key`, two frames, with the left Shift pressed in the same
//              frame before the key and released after it for shifted characters
//   down NAME  press at frame f; the next step starts at f+1
//   up NAME    release at frame f; the next step starts at f+1
//   and down NAME, and up NAME
//              right after a down or up step (or another of these): in that step's frame,
//              after it; the next step still starts at f+1 (a recorded session has several
//              keys in one frame)
//   wait N     the next step starts N frames later
// A press delivered at frame f is in the program's key table for the whole of frame f+1,
// so its once-per-frame sweep sees it before the release arrives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct KeyEvent {
    std::uint64_t frame;  // the presented frame (1-based) at which it is delivered
    std::uint8_t usage;   // HID usage, through the shared key table
    bool down;            // press or release
};

struct KeyScript {
    std::vector<KeyEvent> events;  // in delivery order, frames never decreasing
    std::uint64_t endFrame = 1;    // the frame at which a further step would start
};

// Longest wait a step may ask for, and the largest script text accepted.
constexpr std::uint64_t kMaxWait = 1000000000ull;
constexpr std::size_t kMaxScriptBytes = 1u << 20;

// Parses a script text.  1 on success; 0 with "line N: what is wrong" in *error (the first
// bad line only).  *out is replaced either way.
int Script_Parse(const std::string &text, KeyScript *out, std::string *error);
// Reads and parses a script file; the message then names the file: "FILE: line N: ...".
int Script_Load(const std::string &path, KeyScript *out, std::string *error);

// Appends to *script the keys that type text, as a `type` step at script->endFrame would
// (the program's US character table, the left Shift for shifted characters).  1 on success;
// 0 when a character has no key (a line break included: one text is one line), with the
// script unchanged and that character's byte offset in *badPos.
int Script_AddText(KeyScript *script, const std::string &text, std::size_t *badPos);
// Appends a press and release of one key (HID usage), as a `key` step would.
void Script_AddKey(KeyScript *script, int usage);
// Appends a whole script after *script: its frames move on by script->endFrame - 1.
void Script_Append(KeyScript *script, const KeyScript &more);
// The keys of the -e texts (and the page's #e= text), from frame 1: each text typed, and
// each but the last followed by Enter and Esc, as a user runs a line and clears the one the
// plot brings back.  The one rule of both: a ~ ending the last text is the console key,
// pressed last (the plot then shows with the console closed); a ~ or ` anywhere else is
// refused, and so is a character no key types and a text longer than the edit line holds
// (CON_MAXLINE, 63 characters; the closing ~ is a key and does not count).  1, or 0 with a
// one-line message saying why (and which text, when there are several) in *error, *out
// empty; what names the texts there.  Every text is checked before any key is made.
int Script_FromTexts(const std::vector<std::string> &texts, KeyScript *out, std::string *error,
                     const char *what = "-e text");
// A byte of a text as a message names it: 'c' for printable ASCII, the character and its
// code point for a whole UTF-8 sequence starting there ('é' (U+00E9)), else its code (0x0A).
std::string Script_NameChar(const std::string &text, std::size_t pos);

// The frame at which the input is done: everything in the script has happened and two more
// frames have been presented after its last event (a key typed last has reached the picture
// by then), and never before the script's end: 2 for an empty script.  A --shot waits from
// there for the picture to settle (host/host.cpp).
std::uint64_t Script_SettledFrame(const KeyScript &script);

// The feeder: queues the bytes of every event due at presented frame `frame` (events of
// earlier frames not yet fed go too) into the machine's keyboard controller.  Returns how
// many events were fed.  Script_Start rewinds it onto a script (copied).
void Script_Start(const KeyScript &script);
int Script_Feed(std::uint64_t frame);
// For a program that waits on the BIOS for a key between frames: feeds the events of the
// earliest frame still pending, without waiting for that frame.  0 when the script is done.
int Script_FeedNext();

}  // namespace host
