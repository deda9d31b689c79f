// concmd.cpp -- the console and video commands of the standard library table.
#include "ui/concmd.h"

namespace grapher {

// Placeholders: the console module completes these bodies.
word stdf_con_printff(const word *) { return 0; }
word stdf_con_printfl(const word *) { return 0; }
word stdf_con_echo(const word *) { return 0; }
word stdf_setvidmode(const word *) { return 0; }
word stdf_setbrightness(const word *) { return 0; }
word stdf_dumpmem(const word *) { return 0; }
word stdf_dumpmem0(const word *) { return 0; }

}  // namespace grapher
