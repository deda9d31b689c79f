// stdlib_test.cpp -- the standard library: the mathematical functions' values and
// precision rules, powi's integer exponent, and the kinds of the command rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "expr/stdlib.h"
#include "expr_fixture.h"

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

// Exact expectations: double inside, one rounding to float at the end.
TEST_F(StdlibTest, FunctionsRoundTheDoubleResultOnce) {
    const float pif = 3.14159265358979323846f;
    const Case cases[] = {
        {"sin(pi)", static_cast<float>(std::sin(static_cast<double>(pif)))},
        {"cos(1)", static_cast<float>(std::cos(1.0))},
        {"tg(1)", static_cast<float>(std::tan(1.0))},
        {"ctg(1)", static_cast<float>(1.0 / std::tan(1.0))},
        {"ctg(0)", kInf},
        {"asin(0.5)", static_cast<float>(std::asin(0.5))},
        {"asin(2)", kNaN},
        {"acos(0.5)", static_cast<float>(std::acos(0.5))},
        {"atg(1)", static_cast<float>(std::atan(1.0))},
        {"actg(2)", static_cast<float>(std::atan(0.5))},
        {"actg(0)", 1.5707964f},
        {"actg(-0)", 1.5707964f},   // the text -0 is 0 - 0, a positive zero
        {"sqrt(2)", static_cast<float>(std::sqrt(2.0))},
        {"sqrt(-1)", kNaN},
        {"cbrt(27)", 3},
        {"cbrt(-8)", -2},
        {"log10(1000)", 3},
        {"log10(0)", -kInf},
        {"loge(-1)", kNaN},
        {"loge(10)", static_cast<float>(std::log(10.0))},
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
        {2.9f, 3, static_cast<float>(2.9L * 2.9f * 2.9f)},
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
        {"powi(2.9,3)", static_cast<float>(2.9L * 2.9f * 2.9f)},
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

}  // namespace
