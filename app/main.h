// main.h -- the program's entry and exit handler, called by the host's process entry, and
// the named steps of start-up that main runs and that harnesses run in its place.
#pragma once

#include <cstdint>

namespace grapher {

struct FVEntry;
struct CFArchive;

// The heaps start-up asks the memory manager for: 2 MiB static, 1 MiB dynamic.
constexpr std::int64_t MAIN_SHEAPSIZE = 0x200000;
constexpr std::int64_t MAIN_DHEAPSIZE = 0x100000;

// Brings every subsystem up and enters the frame loop; returns only when start-up fails.
int main();

// The steps of start-up, in the order main runs them (between them main itself starts the
// processor, registers exitp, loads and later closes the archive, loads the palette and
// runs a.cfg).  A harness that brings the program up runs the same
// steps in the same order, leaving out what it has no use for, so start-up lives here once.
//
// The two heaps of MAIN_SHEAPSIZE and MAIN_DHEAPSIZE bytes: InitMem's result.
int Main_InitMemory();
// InitExpr, InitVR, InitTime, InitKeySys, then the loop with the plot as first hook and the
// credit line as last.  All of them run whatever each gives; 1 when the name tables, the
// registry and the keyboard handler all came up, 0 otherwise (main does not look).
int Main_InitModules();
// Registers the built-in names: Main_RegisterCommands, then Main_RegisterVariables.  main
// passes the entry that ends the process; a harness that must live on passes its own.
void Main_RegisterBuiltins(FVEntry *exitEntry);
// The built-in names: "exit" with the given entry, then x, w, shw, txt, del, prt, y2.
void Main_RegisterCommands(FVEntry *exitEntry);
// The seven registry variables (scrwidth, scrheight, time, pi, hwidth, smem, dmem), and in
// m2 the dynamic heap they took.
void Main_RegisterVariables();
// The loaded palette inverted (each 6-bit component c becomes 63 - c), then entry 0 made
// white, the colour of a cleared back buffer.  vid_pal must hold 768 bytes.
void Main_PreparePalette();
// c1, c2, c3: the palette entries nearest to black, mid grey and dark grey.
void Main_PickColours();
// The console in white over the background picture (null: none), one line shown.  When a
// picture was named but could not be used, standard error says so once.
void Main_OpenConsole(CFArchive *archive, const char *background);
// InitVid, then mode 0: Vid_SetMode's result.
int Main_OpenVideo();
// The 100-byte excerpt of the disk file a2.cfg that "txt" shows, kept terminated.
void Main_ReadExcerpt(CFArchive *archive);
// The last step before the loop: values of commands printed from now on, the fill pointer
// remembered for the exit report, and the plot at 20 units across whatever a.cfg set.
void Main_GoLive();

// The exit handler: text mode back, keyboard released, the memory report printed.  Safe to
// run more than once; only the first run acts.
void exitp();

// pi, m2 and mmm back at their program-start values, and exitp armed again (the "exit"
// entry is never written).
void Main_ResetState();

}  // namespace grapher
