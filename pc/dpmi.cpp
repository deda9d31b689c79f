// dpmi.cpp -- the virtual PC's DPMI host: descriptors and segment limits, DOS memory, the
// program's region, simulated real-mode interrupts, and the processor's identification.
#include <cstdlib>
#include <cstring>

#include "pc/state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VPC_HOST_X86 1
#endif

namespace vpc {
namespace {

int IndexOf(std::uint16_t sel) {
    int idx = sel >> SEL_INDEX_SHIFT;
    if (!(sel & SEL_LDT) || idx >= kLdtEntries) return -1;
    return idx;
}

int FindFree(int count) {
    for (int i = kFirstFreeIndex; i + count <= kLdtEntries; ++i) {
        int k = 0;
        while (k < count && M.ldt[i + k].kind == DescKind::Free) ++k;
        if (k == count) return i;
        i += k;
    }
    return -1;
}

}  // namespace
}  // namespace vpc

namespace grapher {

using namespace vpc;

std::uint16_t Plat_AllocLdt(int count) {
    EnsureBooted();
    if (count < 1 || count > kLdtEntries) return 0;
    int i = FindFree(count);
    if (i < 0) return 0;
    // As DPMI hands them out: present ring-3 data, base 0, limit 0.
    for (int k = 0; k < count; ++k) M.ldt[i + k] = {DescKind::Client, 0, 0, DESC_DATA_RING3};
    return SelOf(i);
}

int Plat_SetDescriptor(std::uint16_t sel, const std::uint8_t desc[8]) {
    EnsureBooted();
    int idx = IndexOf(sel);
    if (!desc || idx < 0 || M.ldt[idx].kind != DescKind::Client) return 0;
    std::uint8_t access = desc[5];
    // Only code or data segments of the program's own privilege level, as a DPMI host checks.
    if (!(access & DESC_CODE_OR_DATA) || ((access >> DESC_DPL_SHIFT) & 3) != 3) return 0;
    std::uint32_t limit = Le16(desc) | (desc[6] & std::uint32_t(DESC_LIMIT_HIGH)) << 16;
    if (desc[6] & DESC_PAGES) limit = (limit << 12) | 0xFFF;
    std::uint32_t base =
        desc[2] | desc[3] << 8 | desc[4] << 16 | static_cast<std::uint32_t>(desc[7]) << 24;
    M.ldt[idx] = {DescKind::Client, base, limit, access};
    return 1;
}

std::uint32_t Plat_SegLimit(std::uint16_t sel) {
    EnsureBooted();
    int idx = IndexOf(sel);
    if (idx < 0 || M.ldt[idx].kind == DescKind::Free) return 0;
    if (idx == kCodeIndex || idx == kDataIndex) return M.regionSize ? M.regionSize - 1 : 0;
    return M.ldt[idx].limit;
}

std::uint16_t Plat_DataSel() { return SelOf(kDataIndex); }
std::uint16_t Plat_CodeSel() { return SelOf(kCodeIndex); }

int Plat_AllocDos(std::uint16_t paragraphs, std::uint16_t *segment, std::uint16_t *selector) {
    EnsureBooted();
    if (!segment || paragraphs == 0) return 0;
    std::uint32_t bytes = std::uint32_t(paragraphs) * 16;
    if (M.dosNext >= M.dosEnd || bytes > M.dosEnd - M.dosNext) return 0;
    int i = FindFree(1);
    if (i < 0) return 0;
    M.ldt[i] = {DescKind::Dos, M.dosNext, bytes - 1, DESC_DATA_RING3};
    *segment = static_cast<std::uint16_t>(M.dosNext >> 4);
    if (selector) *selector = SelOf(i);
    M.dosNext += bytes;
    return 1;
}

std::uint8_t *Plat_TakeRegion(std::uint32_t size) {
    EnsureBooted();
    if (size == 0 || M.cfg->refuseRegion) return nullptr;
    // The region is never given back while the machine runs, so a memory manager that starts
    // over gets its old bytes again; the data selector keeps the limit of the first take.
    if (M.regionTaken) return size <= M.regionSize ? M.region : nullptr;
    // calloc: aligned for any fundamental type (8 bytes at least), and zero like fresh memory.
    auto *p = static_cast<std::uint8_t *>(std::calloc(size, 1));
    if (!p) return nullptr;
    M.region = p;
    M.regionSize = size;
    M.regionTaken = true;
    return p;
}

std::uint8_t *Plat_RegionBase() { return M.region; }

int Plat_RealInt(int intno, RealRegs *r) {
    EnsureBooted();
    if (!r) return 0;
    switch (intno) {
    case INT_VIDEO: VideoBios(r); return 1;
    case INT_KEYBIOS: KeyboardBios(r); return 1;
    case INT_TIMEBIOS: TimeBios(r); return 1;
    default: return 0;  // nothing behind it in real mode
    }
}

int Plat_HasCpuid() {
    EnsureBooted();
    return M.cpuid ? 1 : 0;
}

void Plat_Cpuid(std::uint32_t leaf, std::uint32_t regs[4]) {
    EnsureBooted();
    if (!regs) return;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (!M.cpuid) return;  // the instruction does not exist: nothing is reported
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (leaf == 0) {
        bool host = false;
#ifdef VPC_HOST_X86
        host = __get_cpuid(0, &a, &b, &c, &d) != 0;
#endif
        if (!host) {
            std::memcpy(&b, "Genu", 4);  // "GenuineVPC  " in EBX, EDX, ECX
            std::memcpy(&d, "ineV", 4);
            std::memcpy(&c, "PC  ", 4);
        }
        regs[0] = 1;  // only leaves 0 and 1 are answered
        regs[1] = b;
        regs[2] = c;
        regs[3] = d;
    } else if (leaf == 1) {
        bool host = false;
#ifdef VPC_HOST_X86
        host = __get_cpuid(1, &a, &b, &c, &d) != 0;
#endif
        if (!host) {
            a = 0x543;  // a family 5 part with a maths coprocessor
            b = c = 0;
            d = CPUID_FEATURE_FPU;
        }
        if (M.tsc)
            d |= CPUID_FEATURE_TSC;
        else
            d &= ~CPUID_FEATURE_TSC;
        regs[0] = a;
        regs[1] = b;
        regs[2] = c;
        regs[3] = d;
    }
}

}  // namespace grapher
