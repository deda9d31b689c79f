// stub32.cpp -- protected-mode start-up and the call gate.
#include "sys/stub32.h"

#include <cstring>

#include "sys/platform.h"

namespace grapher {

std::uint16_t stub32zerosel = 0;
// Base 0, limit 0xFFFFF pages of 4 KiB, present, ring 3, writable data, 32-bit.
std::uint8_t stub32zerodesc[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF2, 0xCF, 0x00};

char cpu_name[13];
std::uint32_t cpu_ver, cpu_brand, cpu_feat, cpu_efeat;

word prc_parlist[PRC_MAXARGS];

void _xstub32init() {
    stub32zerosel = Plat_AllocLdt(1);
    Plat_SetDescriptor(stub32zerosel, stub32zerodesc);
    if (Plat_HasCpuid()) {
        std::uint32_t r[4];
        Plat_Cpuid(0, r);
        std::memcpy(cpu_name + 0, &r[1], 4);  // EBX, EDX, ECX
        std::memcpy(cpu_name + 4, &r[3], 4);
        std::memcpy(cpu_name + 8, &r[2], 4);
        cpu_name[12] = 0;
        Plat_Cpuid(1, r);
        cpu_ver = r[0];
        cpu_brand = r[1];
        cpu_efeat = r[2];
        cpu_feat = r[3];
    }
}

int peek(std::uint32_t linear) { return Plat_Read8(linear); }

// A breakpoint means nothing on the virtual machine; nothing in the program calls it.
void int3() {}

word Prc_ExecProc(ProcFn fn, int count, int kind) {
    if (!fn || count < 0 || count > PRC_MAXARGS) return 0;
    // The callee gets its own copy: a command that evaluates text again (the evaluator is
    // re-entrant) would otherwise find its arguments overwritten by the nested call.  The
    // one or two words every table function takes are copied as words, not as a block.
    word args[PRC_MAXARGS];
    args[0] = prc_parlist[0];
    args[1] = prc_parlist[1];
    for (int i = 2; i < count; ++i) args[i] = prc_parlist[i];
    word r = fn(args);
    if (kind == PRC_FLOAT) return static_cast<std::uint32_t>(r);
    return W_Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(r)));
}

void Stub32_ResetState() {
    stub32zerosel = 0;
    std::memset(cpu_name, 0, sizeof cpu_name);
    cpu_ver = cpu_brand = cpu_feat = cpu_efeat = 0;
    std::memset(prc_parlist, 0, sizeof prc_parlist);
}

}  // namespace grapher
