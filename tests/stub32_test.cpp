// stub32_test.cpp -- the zero-based selector, processor identification, peek and the
// call gate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pc/machine.h"
#include "sys/num.h"
#include "sys/platform.h"
#include "sys/stub32.h"

using namespace grapher;

namespace {

word Zero(const word *) { return W_Int(42); }
word Neg(const word *a) { return W_Int(-W_ToInt(a[0])); }
word Half(const word *a) { return W_Float(W_ToFloat(a[0]) / 2); }
// Subtraction is not symmetric and the two words differ in kind, so swapped or misread arguments
// change the result: 2.5 - (-4) is 6.5.
word Sub(const word *a) { return W_Float(W_ToFloat(a[0]) - static_cast<float>(W_ToInt(a[1]))); }
word Len(const word *a) { return W_Int(static_cast<std::int32_t>(std::strlen(W_ToText(a[0])))); }
word OnePointFive(const word *) { return W_Float(1.5f); }
// The low half is -2 as a signed 32-bit value; the upper half is junk that must not reach the
// caller.
word Garbage(const word *) { return 0xDEADBEEF00000000ull | 0xFFFFFFFEull; }
// Calls the gate again before reading its own second argument, as a command that evaluates
// text does.
word Nested(const word *a) {
    // These writes land in the same global slots that carried the outer call's arguments. If a
    // pointed straight at them, the sum below would read 100 and 200 and give 1100; with its own 3
    // and 4 it gives -100 + 30 + 4 = -66.
    prc_parlist[0] = W_Int(100);
    prc_parlist[1] = W_Int(200);
    word inner = Prc_ExecProc(Neg, 1, PRC_INT);
    return W_Int(W_ToInt(inner) + W_ToInt(a[0]) * 10 + W_ToInt(a[1]));
}

// The evaluator passes bit 0 of an entry's flags (result is real) as the kind.
static_assert(PRC_INT == 0 && PRC_FLOAT == 1, "call-gate kinds");

TEST(CallGate, MixedKindsAndCounts) {
    struct Case {
        ProcFn fn;
        int count, kind;
        std::vector<word> args;
        bool isFloat;
        double want;
    } cases[] = {
        {Zero, 0, PRC_INT, {}, false, 42},
        {Neg, 1, PRC_INT, {W_Int(7)}, false, -7},
        {Half, 1, PRC_FLOAT, {W_Float(3.0f)}, true, 1.5},
        {Sub, 2, PRC_FLOAT, {W_Float(2.5f), W_Int(-4)}, true, 6.5},  // f(x, y) takes x first
        {Len, 1, PRC_INT, {W_Text("grapher")}, false, 7},
        {OnePointFive, 0, PRC_FLOAT, {}, true, 1.5},
        {Garbage, 0, PRC_INT, {}, false, -2},  // only the low 32 bits count, sign-extended
        {Nested, 2, PRC_INT, {W_Int(3), W_Int(4)}, false, -100 + 34},  // its own words survive
        {Neg, 1, PRC_FLOAT + 1, {W_Int(7)}, false, -7},  // any kind but PRC_FLOAT is an integer
    };
    for (auto &c : cases) {
        // The gate is handed only a function, a count and a kind, so the arguments must be in
        // prc_parlist before the call.
        for (std::size_t i = 0; i < c.args.size(); ++i) prc_parlist[i] = c.args[i];
        word r = Prc_ExecProc(c.fn, c.count, c.kind);
        if (c.isFloat) {
            EXPECT_EQ(r >> 32, 0u);
            EXPECT_EQ(W_ToFloat(r), static_cast<float>(c.want));
        } else {
            // Compared over all 64 bits, so a negative result whose upper half was not filled with
            // the sign fails here.
            EXPECT_EQ(static_cast<std::int64_t>(r), static_cast<std::int64_t>(c.want));
        }
    }
    EXPECT_EQ(static_cast<std::uint32_t>(Prc_ExecProc(OnePointFive, 0, PRC_FLOAT)), 0x3FC00000u);
    // Zero returns 42 whenever it runs, so a result of 0 shows that the gate turned down the
    // count.
    EXPECT_EQ(Prc_ExecProc(Zero, 32, PRC_INT), 0u);
    EXPECT_EQ(Prc_ExecProc(Zero, -1, PRC_INT), 0u);
    EXPECT_EQ(Prc_ExecProc(nullptr, 0, PRC_INT), 0u);
}

// Fractions drop toward zero, and whatever does not fit 32 bits, NaN included, becomes INT32_MIN.
// The limit applies after truncation: 2147483647.9 still fits.
TEST(Truncation, OneRuleEverywhere) {
    struct { double in; std::int32_t out; } cases[] = {
        {0.0, 0}, {1.9, 1}, {-1.9, -1}, {2147483647.0, 2147483647}, {2147483647.9, 2147483647},
        {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN}, {1e30, INT32_MIN}, {-1e30, INT32_MIN},
        {std::nan(""), INT32_MIN}, {INFINITY, INT32_MIN}, {-INFINITY, INT32_MIN},
    };
    for (auto &c : cases) EXPECT_EQ(TruncI32(c.in), c.out) << c.in;
}

TEST(Stub32, SelectorCpuAndPeek) {
    vpc::Reset();
    // Cleared first, so what is checked below can only come from _xstub32init.
    std::memset(cpu_name, 0, sizeof cpu_name);
    cpu_feat = 0;
    _xstub32init();
    EXPECT_NE(stub32zerosel, 0);
    EXPECT_EQ(Plat_SegLimit(stub32zerosel), 0xFFFFFFFFu);
    EXPECT_EQ(std::strlen(cpu_name), 12u);
    EXPECT_NE(cpu_feat & 0x10, 0u);
    Plat_Write8(0x500, 0xA5);
    EXPECT_EQ(peek(0x500), 0xA5);
    EXPECT_EQ(peek(0x46C), Plat_Read32(0x46C) & 0xFF);

    vpc::Config cfg;
    cfg.cpuid = false;
    vpc::Reset(cfg);
    // The first half filled these in; without clearing them, the empty results expected below
    // would prove nothing.
    std::memset(cpu_name, 0, sizeof cpu_name);
    cpu_feat = cpu_ver = 0;
    _xstub32init();
    EXPECT_STREQ(cpu_name, "");
    EXPECT_EQ(cpu_feat, 0u);
}

}  // namespace
