// expr_test.cpp -- the name trie and the operator table: the alphabet, case folding,
// prefixes, refusals, library registration and the operator functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "expr/stdlib.h"
#include "expr_fixture.h"

using namespace grapher;

namespace {

class ExprTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exprtest::Boot(); }
};

word Nop(const word *) { return 0; }

// The entry of the library row called name, found by walking the table itself, not the
// trie under test.
FVEntry *Row(const char *name) {
    for (int i = 0; i < stdf_nrows; ++i)
        if (std::strcmp(stdf[i].name, name) == 0) return &stdf[i].entry;
    ADD_FAILURE() << "no library row " << name;
    return nullptr;
}

TEST_F(ExprTest, CharacterIndexCoversTheAlphabetOnly) {
    for (int c = 0; c < 256; ++c) {
        int want = -1;
        if (c >= 'A' && c <= 'Z') want = c - 'A';
        else if (c >= 'a' && c <= 'z') want = c - 'a';
        else if (c >= '0' && c <= '9') want = 26 + c - '0';
        else if (c == '_') want = 36;
        else if (c == 0) want = 37;
        EXPECT_EQ(Expr_FVA2I(c), want) << c;
        // A byte arriving as a negative char is the same byte.
        EXPECT_EQ(Expr_FVA2I(static_cast<char>(c)), want) << c;
        EXPECT_EQ(VR_CIndex(static_cast<char>(c)), want) << c;
    }
}

TEST_F(ExprTest, LookupFoldsCaseAndNeedsTheWholeName) {
    FVEntry *sin = Row("sin");
    struct Case {
        const char *name;
        FVEntry *want;
    } cases[] = {
        {"sin", sin},   {"SIN", sin},  {"Sin", sin},   {"sIn", sin},     {"co", nullptr},
        {"cos", Row("cos")},           {"coss", nullptr}, {"x y", nullptr}, {"x-1", nullptr},
        {"", nullptr},  {"s\xE9n", nullptr}, {"LOG10", Row("log10")}, {"pi", Row("pi")},
        {"con_echo", Row("con_echo")}, {"con", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Expr_FindFV(c.name), c.want) << c.name;
        EXPECT_EQ(Expr_FindFVn(c.name, static_cast<int>(std::strlen(c.name))), c.want) << c.name;
    }
    // The length form stops where it is told.
    EXPECT_EQ(Expr_FindFVn("sinh", 3), sin);
    EXPECT_EQ(Expr_FindFVn("sin", 0), nullptr);
}

TEST_F(ExprTest, AddFVRefusals) {
    static FVEntry mine = {Nop, 1, 0, 0.0f, 0};
    static FVEntry wide = {Nop, 32, 0, 0.0f, 0};
    static FVEntry widest = {Nop, 31, 0, 0.0f, 0};
    const std::uint8_t *before = mem_sheapwsk;
    struct Case {
        const char *name;
        FVEntry *e;
        int want;
    } cases[] = {
        {"sin", &mine, -1},      // taken: the library's entry stays
        {"SIN", &mine, -1},
        {"", &mine, 0},
        {"a.b", &mine, 0},       // refused before any node is made
        {"zq\x80", &mine, 0},
        {"zq$", &mine, 0},
        {"zqwide", &wide, 0},    // the call gate carries at most 31 words
    };
    for (const Case &c : cases) EXPECT_EQ(Expr_AddFV(c.name, c.e), c.want) << c.name;
    EXPECT_EQ(mem_sheapwsk, before);
    EXPECT_EQ(Expr_FindFV("sin"), Row("sin"));
    EXPECT_EQ(Expr_FindFV("zqwide"), nullptr);
    EXPECT_EQ(Expr_AddFV("zqwidest", &widest), 1);
}

TEST_F(ExprTest, DigitsOnlyNamesAndPrefixesAreSeparateNames) {
    static FVEntry n42 = {nullptr, 0, 0, 42.0f, 0};
    static FVEntry ab = {nullptr, 0, 0, 1.0f, 0};
    static FVEntry abc = {nullptr, 0, 0, 2.0f, 0};
    EXPECT_EQ(Expr_AddFV("42", &n42), 1);
    EXPECT_EQ(Expr_FindFV("42"), &n42);
    EXPECT_EQ(Expr_FindFV("4"), nullptr);
    EXPECT_EQ(Expr_AddFV("qabc", &abc), 1);
    EXPECT_EQ(Expr_FindFV("qab"), nullptr);  // a mere prefix
    EXPECT_EQ(Expr_AddFV("QAB", &ab), 1);
    EXPECT_EQ(Expr_FindFV("qab"), &ab);
    EXPECT_EQ(Expr_FindFV("qabc"), &abc);
    // The compiler never looks a digits-only name up: 42 is the number.
    ab.value = 5;
    EXPECT_EQ(Expr_Comp("42+qab"), 47.0f);
}

TEST_F(ExprTest, IncludeLibSkipsTakenNamesAndStopsAtARefusedOne) {
    static FVLibEntry lib[] = {
        {"libone", {nullptr, 0, 0, 1.0f, 0}},
        {"sin", {nullptr, 0, 0, 2.0f, 0}},     // taken: skipped, the walk goes on
        {"libtwo", {nullptr, 0, 0, 3.0f, 0}},
        {"lib.bad", {nullptr, 0, 0, 4.0f, 0}}, // refused: the walk stops
        {"libthree", {nullptr, 0, 0, 5.0f, 0}},
    };
    EXPECT_EQ(Expr_IncludeLib(lib, 5), 3);
    EXPECT_EQ(Expr_FindFV("libone"), &lib[0].entry);
    EXPECT_EQ(Expr_FindFV("sin"), Row("sin"));
    EXPECT_EQ(Expr_FindFV("libtwo"), &lib[2].entry);
    EXPECT_EQ(Expr_FindFV("libthree"), nullptr);
    // Again: every name is taken now, nothing is rejected before the bad row.
    EXPECT_EQ(Expr_IncludeLib(lib, 3), 3);
}

TEST_F(ExprTest, OperatorTable) {
    const char symbols[] = "+-*/^!%";
    const int prio[] = {10, 10, 20, 20, 30, 90, 20};
    for (int k = 0; k < EXPR_NOPS; ++k) {
        EXPECT_EQ(Expr_FindOp(symbols[k]), k);
        EXPECT_EQ(expr_operands[k].priority, prio[k]);
        EXPECT_EQ(expr_operands[k].nargs, k == 5 ? 1 : 2);
    }
    for (int c : {int('='), int('('), int(' '), 0, 0xAB, int('$')}) EXPECT_EQ(Expr_FindOp(c), -1) << c;
}

float Op2(ProcFn fn, float left, float right) {
    word a[2] = {W_Float(right), W_Float(left)};
    return W_ToFloat(fn(a));
}
float Op1(ProcFn fn, float v) {
    word a[1] = {W_Float(v)};
    return W_ToFloat(fn(a));
}

TEST_F(ExprTest, RemainderTakesTheSignOfTheLeftOperand) {
    struct Case {
        float l, r, want;
    } cases[] = {
        {7, -2, 1}, {-7, 2, -1}, {-7, -2, -1}, {7, 2, 1}, {5.5f, 2, 1.5f}, {-5.5f, 2, -1.5f}, {1, 3, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(Op2(Op_Mod, c.l, c.r), c.want) << c.l << " % " << c.r;
    EXPECT_TRUE(std::isnan(Op2(Op_Mod, 7, 0)));
}

TEST_F(ExprTest, OperatorsTakeTheRightOperandFirst) {
    EXPECT_EQ(Op2(Op_Sub, 10, 4), 6.0f);
    EXPECT_EQ(Op2(Op_Div, 10, 4), 2.5f);
    EXPECT_EQ(Op2(Op_Pow, 2, 10), 1024.0f);
    EXPECT_TRUE(std::isnan(Op2(Op_Pow, -8, 1.0f / 3)));
    EXPECT_EQ(Op2(Op_Div, 1, 0), std::numeric_limits<float>::infinity());
    // Sums are formed in double, then rounded once.
    EXPECT_EQ(Op2(Op_Add, 16777216.0f, 1.0f), 16777216.0f);
    EXPECT_EQ(Op2(Op_Mul, 1e30f, 1e30f), std::numeric_limits<float>::infinity());
}

// The factorial is the 32-bit loop, wrapping modulo 2^32 and read as a signed integer.
TEST_F(ExprTest, FactorialWrapsAsTheThirtyTwoBitLoop) {
    for (int n = -3; n <= 40; ++n) {
        std::uint32_t r = 1;
        for (int i = 1; i <= n; ++i) r *= static_cast<std::uint32_t>(i);
        EXPECT_EQ(Op1(Op_Sil, static_cast<float>(n)), static_cast<float>(static_cast<std::int32_t>(r))) << n;
    }
    struct Case {
        float v, want;
    } cases[] = {
        {5.9f, 120}, {-3, 1}, {0, 1}, {13, 1932053504.0f}, {-0.5f, 1},
        {1e9f, 0},            // 34! and beyond hold 2^32: the product is 0, at once
        {2147483520.0f, 0},
        {3e9f, 1},            // out of the 32-bit range: -2147483648, so 1
        {std::nanf(""), 1},
    };
    for (const Case &c : cases) EXPECT_EQ(Op1(Op_Sil, c.v), c.want) << c.v;
}

}  // namespace
