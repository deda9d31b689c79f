// keyqueue.h -- the front ends' key queue: set-1 bytes waiting for the frame that may hand
// them to the keyboard controller, so that however short a tap, the program sees it.
//
// The program sweeps its key table once a frame and keeps only the last state of each key,
// so a press and its release handed over in the same frame are never seen, and two presses
// in one frame are read in key-code order, not in the order they were typed.  Per presented
// frame the queue therefore hands over, in order, the bytes up to (not including):
//   - the first break of a key whose make went in this frame (the tap's release waits);
//   - the second make of a key the program acts on (anything but the Shift, Ctrl, Alt,
//     lock and Windows keys), so typed keys keep their order;
//   - a left Shift byte after such a make in this frame (the program reads the left Shift
//     when it sweeps, so the key must be swept with the Shift state it was typed with).
// Everything else waits for the next frame.  The grey-key prefix 0xE0 travels with its byte.
// A typematic repeat that comes while a make of its key still waits is dropped: a held key
// repeats at most once a frame, and stops when it is let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Bytes the queue holds for makes; breaks of keys whose make it took are always taken, so
// no key is left held in the program when the queue is full.
constexpr std::size_t kKeyQueueBytes = 4096;

// Empties the queue and forgets which keys are held and how many makes were dropped.
void KeyQ_Reset();
// Queues bytes as the front end's translation sent them (a 0xE0 prefix may end one call and
// its byte start the next).  A make that finds the queue full is dropped and counted; a
// repeat behind its key's waiting make is dropped uncounted.
void KeyQ_Push(const std::uint8_t *bytes, int n);
// The bytes of the next frame, appended to *out; returns how many.
int KeyQ_NextFrame(std::vector<std::uint8_t> *out);
// Everything queued, appended to *out (for the BIOS, which keeps its own ordered buffer and
// needs no sweep); returns how many.
int KeyQ_TakeAll(std::vector<std::uint8_t> *out);
std::size_t KeyQ_Pending();
// Makes dropped because the queue was full, since KeyQ_Reset.
std::uint64_t KeyQ_Dropped();
// The line a front end prints at exit when makes were dropped ("" when none were).
std::string KeyQ_DroppedMessage();

// ---- a release and a press merged into a repeat -----------------------------------------
// SDL's X11 backend takes a key's release followed at once by a press of the same key for the
// keyboard's own repeat: it drops the release and flags the press as a repeat, so in a burst
// of typed keys (a tool typing, the same key tapped twice) the release is never seen and the
// queue folds the press into the first.  The keyboard repeats a key only once it has been
// held for its repeat delay, so a repeat that comes sooner after its key's press than that is
// such a merged pair: the front end sends the release and a new press.  Later repeats are the
// keyboard's typematic ones.
enum class KeyDown { Press, Repeat, ReleaseAndPress };
constexpr unsigned kDefaultRepeatDelayMs = 200;  // where the keyboard's cannot be read
// The keyboard's repeat delay in milliseconds; 0 puts back the default.  KeyQ_Reset keeps it.
void KeyQ_SetRepeatDelay(unsigned ms);
// What a key-down of key (0-255, the front end's numbering) at time ms (a millisecond clock,
// which may wrap) is, given whether the front end flagged it a repeat.  A repeat of a key
// whose press it never saw (held before the window had the focus) counts as the keyboard's.
KeyDown KeyQ_ClassifyDown(int key, bool repeat, std::uint32_t ms);

}  // namespace host
