// main.h -- the program's entry and exit handler, called by the host's process entry.
#pragma once

namespace grapher {

struct FVEntry;

// Brings every subsystem up and enters the frame loop; returns only when start-up fails.
int main();
// Registers the built-in names ("exit" with the given entry, then x, w, shw, txt, del, prt,
// y2) and the seven registry variables, and records in m2 the dynamic heap they took.  main
// passes the entry that ends the process; a harness that must live on passes its own.
void Main_RegisterBuiltins(FVEntry *exitEntry);

// The exit handler: text mode back, keyboard released, the memory report printed.  Safe to
// run more than once; only the first run acts.
void exitp();

}  // namespace grapher
