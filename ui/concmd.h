// concmd.h -- the console and video commands of the standard library table: printing,
// video mode, brightness and memory dumps.
#pragma once

#include "sys/num.h"

namespace grapher {

// word 0: format text, word 1: float; prints the float through the format.  Integer result.
word stdf_con_printff(const word *a);
// word 0: format text, word 1: integer; prints the integer through the format.
word stdf_con_printfl(const word *a);
// word 0: text; prints it as one console line.
word stdf_con_echo(const word *a);
// word 0: integer mode index; the index on success, 0 on failure.
word stdf_setvidmode(const word *a);
// word 0: integer brightness step.
word stdf_setbrightness(const word *a);
// word 0: integer offset into the program's data address space; dumps 256 bytes.
word stdf_dumpmem(const word *a);
// word 0: integer linear address; dumps 256 bytes through the zero-based selector.
word stdf_dumpmem0(const word *a);

}  // namespace grapher
