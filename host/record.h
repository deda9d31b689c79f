// record.h -- --record: what the display shows, as an animated GIF.  Every presented frame
// whose picture differs from the last one recorded becomes a GIF frame holding only the
// rectangle that changed, shown for the time that passed until the next change.
//
// A frame is palette indexes through the DAC, which is what a GIF stores without loss: its
// colours come from the shared renderer's rule (Render_Dac8), the first frame's DAC is the
// global colour table, and a frame whose palette differs from it carries its own.  Delays
// are hundredths of a second of the machine's clock, rounded on the running total, so the
// whole is right to a hundredth however many frames there are.  The GIF is encoded as the
// frames come, into memory; nothing is written to the disk before Rec_Finish.  Built only
// natively (giflib).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace host {

// How much a recording may hold; past either it stops with one line and the run goes on.
struct RecLimits {
    double seconds = 600.0;         // ten minutes from the first frame
    std::size_t bytes = 64u << 20;  // of GIF
};

// Starts a recording to path, forgetting any earlier one; lines about it go to log (may be
// null).  Nothing is created yet.
void Rec_Start(const std::string &path, std::FILE *log, const RecLimits &limits = RecLimits());
// Back to the start: no recording, its memory given back, nothing written.
void Rec_ResetState();
// Whether frames are still taken (false before Rec_Start and once the recording stopped).
bool Rec_Taking();
// A presented frame, shown from clock second `now` on.
void Rec_Frame(const vpc::DisplayState &d, double now);
// Ends the recording at clock second `now` and writes the GIF to its path through
// common/outfile, whole or not at all, saying in one line on log how many frames and
// seconds it holds, or why it was lost.  1 when the file was written; 0 when it was lost or
// no frame was ever shown (then no file is made).  Later calls do nothing and return 0.
int Rec_Finish(double now);

// What the recording holds so far: GIF frames and hundredths of a second written out (the
// frame on show counts once the next change or the end gives it its time).
std::uint64_t Rec_Frames();
std::uint64_t Rec_Centiseconds();

}  // namespace host
