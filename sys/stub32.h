// stub32.h -- protected-mode start-up: the zero-based selector, processor identification,
// the byte peek, and the call gate through which the evaluator calls table functions.
#pragma once

#include <cstdint>

#include "sys/num.h"

namespace grapher {

// The zero-based data selector through which linear addresses are reached.
extern std::uint16_t stub32zerosel;
// Its descriptor: base 0, limit 4 GiB, writable 32-bit data.
extern std::uint8_t stub32zerodesc[8];

// Processor identification, filled by _xstub32init; zero without CPUID.
extern char cpu_name[13];
// CPUID leaf 1: EAX (family, model, stepping), EBX, EDX (features) and ECX.
extern std::uint32_t cpu_ver, cpu_brand, cpu_feat, cpu_efeat;

void _xstub32init();
// The selector, the processor identification and the call gate's argument list back at
// their program-start values (the descriptor template is never written).
void Stub32_ResetState();
// The byte at a linear address, 0-255, read through the zero-based selector.
int peek(std::uint32_t linear);
// The breakpoint trap; nothing in the program calls it.
void int3();

// The call gate.  Every table function has one signature and decodes its own words, so the
// gate needs no per-signature casts; at most 31 argument words.
typedef word (*ProcFn)(const word *args);
enum { PRC_MAXARGS = 31 };
// What a table function returns, as Prc_ExecProc's kind.  PRC_FLOAT is the value of an
// entry's FV_FLOAT_RESULT bit (expr/expr.h), which the evaluator passes as it is.
enum {
    PRC_INT = 0,   // a 32-bit integer (so is any kind other than PRC_FLOAT)
    PRC_FLOAT = 1  // a 32-bit float
};
// The argument words of the next Prc_ExecProc call.
extern word prc_parlist[PRC_MAXARGS];
// Calls fn with prc_parlist[0 .. count-1].  PRC_FLOAT: the result is a float, returned as
// its 32-bit pattern; otherwise a 32-bit integer, returned sign-extended.  A count outside
// 0..31 or a null fn calls nothing and gives 0.
word Prc_ExecProc(ProcFn fn, int count, int kind);

}  // namespace grapher
