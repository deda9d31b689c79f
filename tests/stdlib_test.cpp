// stdlib_test.cpp -- the standard library: the mathematical functions' values and
// precision rules, powi's integer exponent, and the kinds of the command rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "expr/stdlib.h"
#include "expr_fixture.h"
#include "ui/console.h"

using namespace grapher;

namespace {

class StdlibTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exprtest::Boot(); }
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
    const char *src;
    float want;
};

void Check(const Case &c) {
    SCOPED_TRACE(c.src);
    float v = Expr_Comp(c.src);
    EXPECT_EQ(expr_error, 1);
    if (std::isnan(c.want)) {
        EXPECT_TRUE(std::isnan(v)) << v;
    } else {
        EXPECT_EQ(v, c.want);
    }
}

// Exact expectations: double inside, one rounding to float at the end, written out as
// literals (nine digits name a float exactly).
TEST_F(StdlibTest, FunctionsRoundTheDoubleResultOnce) {
    const Case cases[] = {
        {"sin(pi)", -8.74227766e-8f},  // the float pi is not pi: sin is pi - float pi
        {"cos(1)", 0.540302277f},
        {"tg(1)", 1.55740774f},
        {"ctg(1)", 0.642092645f},
        {"ctg(0)", kInf},
        {"asin(0.5)", 0.52359879f},  // pi / 6
        {"asin(2)", kNaN},
        {"acos(0.5)", 1.04719758f},  // pi / 3
        {"atg(1)", 0.785398185f},    // pi / 4
        {"actg(2)", 0.463647604f},   // atg(0.5)
        {"actg(0)", 1.5707964f},
        {"actg(-0)", 1.5707964f},   // the text -0 is 0 - 0, a positive zero
        {"sqrt(2)", 1.41421354f},
        {"sqrt(-1)", kNaN},
        {"cbrt(27)", 3},
        {"cbrt(-8)", -2},
        {"log10(1000)", 3},
        {"log10(0)", -kInf},
        {"loge(-1)", kNaN},
        {"loge(10)", 2.30258512f},
        {"log2(8)", 3},
        {"abs(-2)", 2},
        {"floor(-1.5)", -2},
        {"ceil(-1.5)", -1},
        {"floor(2.5)", 2},
        {"hypot(3,4)", 5},
        {"sgn(-0.5)", -1},
        {"sgn(0)", 0},
        {"sgn(3)", 1},
        {"sgn(sqrt(-1))", -1},
        {"rad(180)", 3.1415927f},
        {"deg(pi)", 180},
        {"deg(rad(180))", 180},
        {"deg(1)", 57.295776f},
    };
    for (const Case &c : cases) Check(c);
    EXPECT_NEAR(Expr_Comp("sin(pi)"), -8.742278e-8f, 1e-13f);
    // The squares of 1e30 overflow a float; summed wider they stay finite.
    const char *big = "hypot(1000000000000000000000000000000,1000000000000000000000000000000)";
    EXPECT_FLOAT_EQ(Expr_Comp(big), 1.4142136e30f);
    EXPECT_EQ(STDF_RAD, 0.017453293005625408);
}

// Called directly: -0 reaches actg only this way, since the text -0 is 0 - 0.
TEST_F(StdlibTest, ActgOfNegativeZeroIsMinusHalfPi) {
    word a[1] = {W_Float(-0.0f)};
    EXPECT_EQ(W_ToFloat(stdf_actg(a)), -1.5707964f);
    word z[1] = {W_Float(-0.0f)};
    EXPECT_EQ(W_ToFloat(stdf_sgn(z)), 0.0f);
}

float Powi(float b, std::int32_t n) {
    word a[2] = {W_Float(b), W_Int(n)};
    return W_ToFloat(stdf_powi(a));
}

TEST_F(StdlibTest, PowiSquaresInExtendedPrecision) {
    struct P {
        float b;
        std::int32_t n;
        float want;
    } cases[] = {
        {2, -2, 0.25f},
        {0, 0, 1},
        {2.9f, 3, 24.3890018f},  // the float 2.9 cubed
        {2, 10, 1024},
        {-2, 3, -8},
        {0, -1, kInf},
        // The most negative exponent has a magnitude, as an unsigned 64-bit value.
        {1, INT32_MIN, 1},
        {-1, INT32_MIN, 1},
        {-1, INT32_MAX, -1},
        {2, INT32_MIN, 0},
        {0.5f, INT32_MIN, kInf},
        {1.0000001f, INT32_MAX, kInf},
    };
    for (const P &c : cases) {
        float v = Powi(c.b, c.n);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(v));
        else EXPECT_EQ(v, c.want) << c.b << " ^ " << c.n;
    }
    // Through the evaluator the exponent is an integer word: 3.9 is 3, and a value outside
    // the 32-bit range is -2147483648.
    const Case viaText[] = {
        {"powi(2.9,3)", 24.3890018f},
        {"powi(2,3.9)", 8},
        {"powi(2,-3.9)", 0.125f},
        {"powi(2,-2147483648)", 0},
        {"powi(2,1e10)", 1},   // 1e10 is 1 * E10, and E10 is no name: the argument is 0
        {"powi(2,10000000000)", 0},
        {"powi(-1,0/0)", 1},
    };
    for (const Case &c : viaText) {
        SCOPED_TRACE(c.src);
        float v = Expr_Comp(c.src);
        EXPECT_EQ(v, c.want);
    }
}

// The command rows take texts where the console passes them; numbers there are refused
// before the command runs.
TEST_F(StdlibTest, CommandRowsRefuseANumberForTheirText) {
    const char *cases[] = {"con_echo(5)", "con_printff(1,2)", "con_printfl(x,2)"};
    for (const char *src : cases) {
        SCOPED_TRACE(src);
        expr_error = 1;
        EXPECT_EQ(Expr_Comp(src), 0.0f);
        EXPECT_EQ(expr_error, EXPR_ESYNTAX);
    }
    // Only the text positions: the second argument of con_printff is a number.
    EXPECT_EQ(Expr_Comp("con_printff(\"%f\",\"x\")"), 0.0f);
    EXPECT_EQ(expr_error, EXPR_ESYNTAX);
}

// A library row as the library's definition lists it: the arguments' kinds in order (f a
// float word, i an integer word, t a text) and the result's (f or i); a value has neither.
struct RowKinds {
    const char *name;
    const char *args;
    char result;
};

// The row's fields must follow from its kinds by the rule of the table: flags bit 0 for a
// float result and bit k for a float argument k, tmask bit k for a text argument k.
void ExpectRows(const FVLibEntry *table, int nrows, const RowKinds *want, int nwant) {
    ASSERT_EQ(nrows, nwant);
    for (int i = 0; i < nwant; ++i) {
        const RowKinds &w = want[i];
        const FVEntry &e = table[i].entry;
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + w.name);
        EXPECT_STREQ(table[i].name, w.name);
        std::uint32_t flags = w.result == 'f' ? 1u : 0u, tmask = 0;
        for (int k = 1; w.args[k - 1]; ++k) {
            if (w.args[k - 1] == 'f') flags |= 1u << k;
            if (w.args[k - 1] == 't') tmask |= 1u << k;
        }
        EXPECT_EQ(e.nargs, std::strlen(w.args));
        EXPECT_EQ(e.flags, flags);
        EXPECT_EQ(e.tmask, tmask);
        EXPECT_EQ(e.fn != nullptr, w.result != 0);
    }
}

TEST_F(StdlibTest, TheTablesHoldTheirRowsInOrderWithTheirKinds) {
    const RowKinds kStdf[] = {
        {"sin", "f", 'f'},         {"cos", "f", 'f'},          {"tg", "f", 'f'},
        {"ctg", "f", 'f'},         {"asin", "f", 'f'},         {"acos", "f", 'f'},
        {"atg", "f", 'f'},         {"actg", "f", 'f'},         {"sqrt", "f", 'f'},
        {"cbrt", "f", 'f'},        {"log10", "f", 'f'},        {"loge", "f", 'f'},
        {"log2", "f", 'f'},        {"abs", "f", 'f'},          {"floor", "f", 'f'},
        {"ceil", "f", 'f'},        {"hypot", "ff", 'f'},       {"powi", "fi", 'f'},
        {"sgn", "f", 'f'},         {"rad", "f", 'f'},          {"deg", "f", 'f'},
        {"con_printff", "tf", 'i'}, {"con_printfl", "ti", 'i'}, {"con_echo", "t", 'i'},
        {"setvidmode", "i", 'i'},  {"setbrightness", "i", 'i'}, {"dumpmem", "i", 'i'},
        {"dumpmem0", "i", 'i'},    {"pi", "", 0},
    };
    ExpectRows(stdf, stdf_nrows, kStdf, static_cast<int>(std::size(kStdf)));
    EXPECT_EQ(Expr_FindFV("pi")->value, 3.1415927410125732f);  // the float nearest pi
    const RowKinds kConLib[] = {{"con_setnlines", "i", 'i'}, {"con_setcontime", "ff", 'f'}};
    ExpectRows(con_lib, con_lib_nrows, kConLib, static_cast<int>(std::size(kConLib)));
}

}  // namespace
