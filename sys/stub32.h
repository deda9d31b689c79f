// stub32.h -- protected-mode start-up: the zero-based selector, processor identification,
// the byte peek, and the call gate through which the evaluator calls table functions.
#pragma once

#include <cstdint>

#include "sys/num.h"

namespace grapher {

extern std::uint16_t stub32zerosel;
extern std::uint8_t stub32zerodesc[8];

// Processor identification, filled by _xstub32init; zero without CPUID.
extern char cpu_name[13];
extern std::uint32_t cpu_ver, cpu_brand, cpu_feat, cpu_efeat;

void _xstub32init();
// The selector, the processor identification and the call gate's argument list back at
// their program-start values (the descriptor template is never written).
void Stub32_ResetState();
int __peek(std::uint32_t linear);
void __int3();

// The call gate.  Every table function has one signature and decodes its own words, so the
// gate needs no per-signature casts; at most 31 argument words.
typedef word (*ProcFn)(const word *args);
enum { PRC_MAXARGS = 31 };
extern word prc_parlist[PRC_MAXARGS];
// Calls fn with prc_parlist[0 .. count-1].  kind 1: the result is a float, returned as its
// 32-bit pattern; otherwise a 32-bit integer, returned sign-extended.  A count outside
// 0..31 or a null fn calls nothing and gives 0.
word Prc_ExecProc(ProcFn fn, int count, int kind);

}  // namespace grapher
