// main.h -- the program's entry and exit handler, called by the host's process entry.
#pragma once

namespace grapher {

// Brings every subsystem up and enters the frame loop; returns only when start-up fails.
int main();
// The exit handler: text mode back, keyboard released, the memory report printed.  Safe to
// run more than once; only the first run acts.
void exitp();

}  // namespace grapher
