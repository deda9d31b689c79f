// eval_test.cpp -- the evaluator: values and the expr_error rules, argument kinds and
// string arguments, refused calls, the stack and length limits, re-entrancy, and a run of
// generated hostile texts through the compiler and the evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "expr_fixture.h"

using namespace grapher;

namespace {

// Test functions, registered under names the tests own.
std::vector<std::string> g_texts;  // every text argument received, in order
int g_calls = 0;

word T_Echo(const word *a) {
    ++g_calls;
    g_texts.push_back(W_ToText(a[0]));
    return W_Int(0);
}
word T_Two(const word *a) {
    ++g_calls;
    g_texts.push_back(W_ToText(a[0]));
    g_texts.push_back(W_ToText(a[1]));
    return W_Int(a[0] != a[1] ? 1 : 0);
}
word T_Cnt(const word *a) {
    ++g_calls;
    return a[0];
}
float g_kf;
std::int32_t g_ki;
word T_Kinds(const word *a) {
    g_kf = W_ToFloat(a[0]);
    g_ki = W_ToInt(a[1]);
    return W_Float(1.0f);
}
word T_CmdI(const word *) { return W_Int(7); }
word T_CmdF(const word *) { return W_Float(2.5f); }
word T_Reent(const word *) { return W_Float(Expr_Comp("hypot(3,4)")); }
word T_Neg(const word *) { return W_Int(-3); }

FVEntry e_echo = {T_Echo, 1, 0, 0.0f, FV_TEXT_ARG1};
FVEntry e_two = {T_Two, 2, 0, 0.0f, FV_TEXT_ARG1 | FV_TEXT_ARG2};
FVEntry e_cnt = {T_Cnt, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0};
FVEntry e_kinds = {T_Kinds, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0};
FVEntry e_cmdi = {T_CmdI, 0, 0, 0.0f, 0};
FVEntry e_cmdf = {T_CmdF, 0, FV_FLOAT_RESULT, 0.0f, 0};
FVEntry e_reent = {T_Reent, 0, FV_FLOAT_RESULT, 0.0f, 0};
FVEntry e_neg = {T_Neg, 0, 0, 0.0f, 0};

double reg_pi = 3.1400001049041748;
float reg_a = 5.0f;
std::int32_t reg_n = -7;

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        Expr_AddFV("t_echo", &e_echo);
        Expr_AddFV("t_two", &e_two);
        Expr_AddFV("t_cnt", &e_cnt);
        Expr_AddFV("t_kinds", &e_kinds);
        Expr_AddFV("t_cmdi", &e_cmdi);
        Expr_AddFV("t_cmdf", &e_cmdf);
        Expr_AddFV("t_reent", &e_reent);
        Expr_AddFV("t_neg", &e_neg);
        VR_New("pi", VR_DOUBLE, &reg_pi);
        VR_New("a", VR_FLOAT, &reg_a);
        VR_New("n", VR_INT, &reg_n);
    }
    void SetUp() override {
        exprtest::x_entry.value = 2.0f;
        g_texts.clear();
        g_calls = 0;
    }
};

const int kUnchanged = 42;  // expr_error before each case: shows what was left alone

struct Case {
    const char *src;
    float value;
    int status;
};

const float kInf = std::numeric_limits<float>::infinity();

TEST_F(EvalTest, ValuesAndStatus) {
    const Case cases[] = {
        {"2+3*x", 8, 1},
        {"1/0", kInf, 1},
        {"-1/0", -kInf, 1},
        {"2+", 0, 1},                       // an operator short of operands ends with 0
        {"!", 0, 1},
        {"   ", 0, 1},                      // nothing pushed: 0
        {"", 0, kUnchanged},                // empty: the previous status stays
        {"$nosuch", 0, -2},
        {"$pi", 3.14f, 1},                  // the double 3.1400001049041748 read as a float
        {"pi", 3.14159274f, 1},             // the library constant is another thing
        {"$n*2", -14, 1},
        {"$A+$a", 10, 1},
        {"sin(nosuch)", 0, -2},
        {"hypot(nosuch,2)", 2, 1},          // the argument compiled last decides
        {"hypot(2,nosuch)", 2, -2},
        {"hypot($nosuch,2)", 2, 1},
        {"hypot(3,$nosuch)", 3, -2},
        {"sin(2#)", 0, -1},
        {"t_cmdi+1", 8, 1},
        {"t_cmdf*2", 5, 1},
        {"t_neg", -3, 1},
        {"hypot(t_reent,12)", 13, 1},       // a command that evaluates text itself
        {"hypot(12,t_reent)", 13, 1},
        {"1.5.2", 1.5f, 1},
        {".", 0, 1},
        {".5+5.", 5.5f, 1},
        {"3!2", 2, 1},                      // values below the top are ignored
        {"x^x^x", 16, 1},
        {"2^0.5", 1.41421354f, 1},
        {"(-8)^(1/3)", std::nanf(""), 1},
        {"13!", 1932053504.0f, 1},
        {"7%-2", 1, 1},
        {"-7%2", -1, 1},
        {"5.5%2", 1.5f, 1},
        {"1%0", std::nanf(""), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        expr_error = kUnchanged;
        float v = Expr_Comp(c.src);
        EXPECT_EQ(expr_error, c.status);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << v;
        } else {
            EXPECT_FLOAT_EQ(v, c.value);
        }
    }
}

// A number's text is its decimal value rounded to float once: what strtof gives.  Rounding
// to double first goes wrong where the double lands exactly between two floats; the second
// group are such texts, short ones (digits below 2^53) among them.
TEST_F(EvalTest, NumbersRoundOnceToFloat) {
    const char *nums[] = {"0.1", "16777217", "16777219", "3.14159265358979323846264338327950288",
                          "123456789012345678901234567890", "9007199254740993",
                          "0.000000000000000000000000001", "000000000000000000000000000001.5",
                          "340282356779733661637539395458142568448", "0.30000000000000004",
                          "1.0000000596046447755", "1.0000000596046447", "1.000000059604644775390625",
                          "0.0319515373557806", "1.532880961894989", "0.6218869388103485",
                          "0.002418635762296617", "9.159552097320557", "0.1837007924914360",
                          "1.5.2", ".", "0.", ".5", "16777216.5", "16777217.000000001"};
    for (const char *s : nums) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Expr_Comp(s), std::strtof(s, nullptr));
        EXPECT_EQ(expr_error, 1);
    }
    // Just above 1 + 2^-24 is nearer 1 + 2^-23 than 1: the difference is one float step.
    EXPECT_EQ(Expr_Comp("(1.0000000596046447755-1)*8388608"), 1.0f);

    // Short and long texts of every length, around float midpoints and anywhere.
    std::mt19937 rng(4242u);
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string t;
        if (i % 2) {
            const float f = std::ldexp(static_cast<float>((rng() & 0x7FFFFF) | 0x800000), static_cast<int>(rng() % 60) - 50);
            const double mid = (static_cast<double>(f) + std::nextafter(f, 1e30f)) / 2;
            char buf[80];
            std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 24), mid);
            t = buf;
        } else {
            const int len = 1 + static_cast<int>(rng() % 24);
            for (int k = 0; k < len; ++k) t += static_cast<char>('0' + rng() % 10);
            if (rng() % 4) t.insert(rng() % (t.size() + 1), 1, '.');
        }
        const float want = std::strtof(t.c_str(), nullptr), got = Expr_Comp(t.c_str());
        if (std::memcmp(&want, &got, sizeof got) != 0 && ++wrong < 10) ADD_FAILURE() << t;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(EvalTest, ArgumentKindsFollowTheFlags) {
    struct K {
        const char *src;
        float f;
        std::int32_t i;
    } cases[] = {
        {"t_kinds(2.9,3.9)", 2.9f, 3},
        {"t_kinds(-2.9,-3.9)", -2.9f, -3},
        {"t_kinds(1/0,1/0)", kInf, INT32_MIN},
        {"t_kinds(0,0/0)", 0, INT32_MIN},
        {"t_kinds(0,3000000000)", 0, INT32_MIN},
        {"t_kinds(0,2147483520)", 0, 2147483520},
    };
    for (const K &c : cases) {
        SCOPED_TRACE(c.src);
        g_kf = -1;
        g_ki = -1;
        EXPECT_EQ(Expr_Comp(c.src), 1.0f);
        EXPECT_EQ(g_kf, c.f);
        EXPECT_EQ(g_ki, c.i);
    }
    EXPECT_EQ(Expr_Comp("powi(2.9,3)"), 24.3890018f);  // the float 2.9 cubed
    EXPECT_EQ(Expr_Comp("powi(2,3.9)"), 8.0f);
}

TEST_F(EvalTest, StringArgumentsPassTheirText) {
    struct S {
        const char *src;
        std::vector<std::string> texts;
    } cases[] = {
        {"t_echo(\"a, b\")", {"a, b"}},
        {"t_echo(\"Mixed ) Case (\")", {"Mixed ) Case ("}},
        {"t_echo(\"\")", {""}},
        {"t_echo(\"a\"x)", {"a"}},                    // text after the closing quote is dropped
        {"t_two(\"ab\",\"cd\")", {"ab", "cd"}},
        {"hypot(t_echo(\"),(\"),1)", {"),("}},         // quotes inside a nested call
        {"t_echo(\"\xE9\xFF\")", {"\xE9\xFF"}},
    };
    for (const S &c : cases) {
        SCOPED_TRACE(c.src);
        g_texts.clear();
        expr_error = kUnchanged;
        Expr_Comp(c.src);
        EXPECT_EQ(expr_error, 1);
        EXPECT_EQ(g_texts, c.texts);
    }
    // Two strings of one call are separate texts.
    EXPECT_EQ(Expr_Comp("t_two(\"ab\",\"ab\")"), 1.0f);
}

// A number where a text is expected, or a text where a number is, never reaches the
// function.
TEST_F(EvalTest, MismatchedArgumentKindsAreRefused) {
    const char *cases[] = {"t_echo(5)", "t_echo(x)", "t_two(\"a\",1)", "t_two(1,\"a\")", "t_cnt(\"a\")",
                           "sin(\"a\")", "hypot(1,\"2\")", "1+t_echo(2)"};
    for (const char *src : cases) {
        SCOPED_TRACE(src);
        g_calls = 0;
        expr_error = kUnchanged;
        EXPECT_EQ(Expr_Comp(src), 0.0f);
        EXPECT_EQ(expr_error, EXPR_ESYNTAX);
        EXPECT_EQ(g_calls, 0);
    }
}

// A function name glued to a '$' reaches the program without its list: the evaluation ends
// there instead of taking a later call's list for its own.
TEST_F(EvalTest, FunctionWithoutItsListEndsWithZero) {
    const char *cases[] = {"sin$a", "t_cnt$a+t_cnt(1)", "t_cnt$a"};
    for (const char *src : cases) {
        SCOPED_TRACE(src);
        g_calls = 0;
        expr_error = kUnchanged;
        EXPECT_EQ(Expr_Comp(src), 0.0f);
        EXPECT_EQ(expr_error, 1);
        EXPECT_EQ(g_calls, 0);
    }
}

TEST_F(EvalTest, ValueStackHolds128Values) {
    std::string fits = std::string(127, '-') + "1";    // 127 zeros and the 1
    std::string over = std::string(128, '-') + "1";    // 129 values
    expr_error = kUnchanged;
    EXPECT_EQ(Expr_Comp(fits.c_str()), -1.0f);
    EXPECT_EQ(expr_error, 1);
    EXPECT_EQ(Expr_Comp(over.c_str()), 0.0f);
    EXPECT_EQ(expr_error, EXPR_ESYNTAX);
}

TEST_F(EvalTest, TextOf256CharactersIsEvaluatedAnd257IsNot) {
    std::string s = "1";
    while (s.size() + 2 <= 256) s += "+1";
    s += std::string(256 - s.size(), ' ');
    ASSERT_EQ(s.size(), 256u);
    expr_error = kUnchanged;
    EXPECT_EQ(Expr_Comp(s.c_str()), 128.0f);
    EXPECT_EQ(expr_error, 1);
    s += "1";
    expr_error = kUnchanged;
    EXPECT_EQ(Expr_Comp(s.c_str()), 0.0f);
    EXPECT_EQ(expr_error, kUnchanged);
}

TEST_F(EvalTest, AbscissaIsReadAtEvaluationTime) {
    const struct {
        float x, circle, wave;  // 25-x^2 and sin(x)*x at x
    } cases[] = {
        {-10.0f, -75.0f, -5.4402113f},
        {-0.0625f, 24.9960938f, 0.00390370726f},
        {0.0f, 25.0f, 0.0f},
        {3.5f, 12.75f, -1.22774124f},
    };
    for (const auto &c : cases) {
        exprtest::x_entry.value = c.x;
        EXPECT_EQ(Expr_Comp("25-x^2"), c.circle) << c.x;
        EXPECT_EQ(Expr_Comp("sin(x)*x"), c.wave) << c.x;
    }
}

// ---- generated hostile input -------------------------------------------------------------

std::string Generate(std::mt19937 &rng) {
    static const char *const pieces[] = {
        "(", ")", "(", ")", ",", "\"", "$", "$a", "$pi", "$nosuch", "x", "X", "sin", "sin(", "hypot(",
        "powi(", "t_echo(", "t_echo(\"", "t_two(", "t_cnt(", "pi", "abs(", "floor(", "1", "2.5", "0",
        ".", "..", "+", "-", "*", "/", "^", "!", "%", " ", "  ", "\t", "#", "=", "13!", "1e9", "nosuch",
    };
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof pieces / sizeof *pieces) - 1);
    std::uniform_int_distribution<int> mode(0, 9);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> len(1, 300);
    std::string s;
    const int target = len(rng);
    switch (mode(rng)) {
    case 0:  // deep parentheses
        s.assign(static_cast<std::size_t>(len(rng) % 200), '(');
        break;
    case 1:  // a long name
        for (int k = len(rng); k > 0; --k) s += static_cast<char>('a' + rng() % 26);
        break;
    case 2:  // an unterminated quote inside a call
        s = "t_echo(\"";
        break;
    case 3:  // high bytes
        for (int k = 0; k < 20; ++k) s += static_cast<char>(0x80 + rng() % 128);
        break;
    case 4:  // piles of unary minus and '!'
        s.assign(static_cast<std::size_t>(100 + rng() % 60), (rng() & 1) ? '-' : '!');
        break;
    default:
        break;
    }
    while (static_cast<int>(s.size()) < target) {
        if (rng() % 8 == 0) s += static_cast<char>(byte(rng));
        else s += pieces[pick(rng)];
    }
    return s;
}

TEST_F(EvalTest, GeneratedHostileTextsNeverBreakTheEngine) {
    std::mt19937 rng(20240917u);
    std::set<int> seen;
    for (int n = 0; n < 4000; ++n) {
        std::string src = Generate(rng);
        SCOPED_TRACE(src);
        // The program buffer is exactly as large as promised, so an overrun is a fault.
        std::vector<char> prog(EXPR_PROGSIZE);
        int st = Expr_ONP(prog.data(), src.c_str());
        ASSERT_TRUE(st == 1 || (st >= -5 && st <= -1)) << st;
        if (st == 1) {
            ASSERT_LT(std::strlen(prog.data()), static_cast<std::size_t>(EXPR_PROGSIZE));
        }
        seen.insert(st);

        expr_error = kUnchanged;
        Expr_Comp(src.c_str());
        if (src.size() > 256) {
            ASSERT_EQ(expr_error, kUnchanged);
        } else {
            ASSERT_TRUE(expr_error == 1 || (expr_error >= -5 && expr_error <= -1)) << expr_error;
        }
        // Every string a function received is terminated inside the string buffer.
        for (const std::string &t : g_texts) ASSERT_LT(t.size(), static_cast<std::size_t>(EXPR_STRBUF));
        g_texts.clear();
    }
    // The generator reaches success and every error code, or it would prove little.
    for (int code : {1, -1, -2, -3, -4, -5}) EXPECT_TRUE(seen.count(code)) << code;
}

}  // namespace
