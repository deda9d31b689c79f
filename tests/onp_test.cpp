// onp_test.cpp -- the expression compiler: the exact programs of the worked examples and
// their values, the rejections and their codes, blanks and implicit multiplication, the
// status messages, and the limits of the operator stack and the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expr_fixture.h"

using namespace grapher;
using exprtest::Blanks;

namespace {

float reg_a = 5.0f;

class OnpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        VR_New("a", VR_FLOAT, &reg_a);
        static float b = 3.0f;
        VR_New("b", VR_FLOAT, &b);
    }
    void SetUp() override { exprtest::x_entry.value = 2.0f; }

    static std::string Compile(const char *src, int *status) {
        ExprProgram prog;
        std::memset(prog, 'Z', sizeof prog);
        *status = Expr_ONP(prog, src);
        return *status == EXPR_OK ? std::string(prog) : std::string();
    }
};

struct Worked {
    const char *src;
    const char *prog;  // '~' is one blank
    float value;
};

// x = 2, $a = 5.
const Worked kWorked[] = {
    {"2+3*x", "2~3~X~*+", 8},
    {"2^3^2", "2~3~^2~^", 64},
    {"-2^2", "0~2~-2~^", 4},
    {"2*-3", "2~0~3~-*", -6},
    {"--2", "0~0~2~--", 2},
    {"3!", "3~~!", 6},
    {"2^3!", "2~3~~!^", 64},
    {"6/2x", "6~2~X~*/", 1.5f},
    {"6/2*x", "6~2~/X~*", 6},
    {"2x^2", "2~X~2~^*", 8},
    {"x(2)", "X~2~~~*", 4},
    {"(1+2)(3+4)", "1~2~~+~3~4~~+~*", 21},
    {"sin(x)^2", "SIN~(X)~2~^", 0.8268217f},
    {"hypot(3,4)", "HYPOT~(3,4)~", 5},
    {"sin(hypot(x,1))", "SIN~(HYPOT(X,1))~", 0.7867491f},
    {"$a+1", "$A~1~+", 6},
    {"2 3", "23~", 23},
    // Blanks, names and calls.
    {"sin (x)", "SIN~(X)~", 0.9092974f},
    {"sin ( x )", "SIN~(~X~)~", 0.9092974f},
    {"2pi", "2~PI~*", 6.2831855f},
    {"$a$b", "$A~$B~*", 15},
    {"2 . 5", "2.5~", 2.5f},
    {"3!2", "3~2~!", 2},
    {"-3!", "0~3~-~!", 1},
    {"Hypot(3, 4)", "HYPOT~(3,~4)~", 5},
    // The digit after a call's ')' is an implicit factor.
    {"sin(x)2", "SIN~(X)~2~*", 1.8185948f},
    // A name ended by a blank and followed by an operand multiplies.
    {"x 2", "X~2~*", 4},
    {"x pi", "X~PI~*", 6.2831855f},
    {"x (2)", "X~2~~~*", 4},
    {"x $a", "X~$A~*", 10},
    // Implicit multiplication binds tighter than an explicit '*' on its left only.
    {"1+2*3x", "1~2~3~X~**+", 13},
};

TEST_F(OnpTest, WorkedExamplesCompileToTheirProgramsAndValues) {
    for (const Worked &w : kWorked) {
        SCOPED_TRACE(w.src);
        int st;
        std::string prog = Compile(w.src, &st);
        ASSERT_EQ(st, EXPR_OK);
        EXPECT_EQ(prog, Blanks(w.prog));
        float v = Expr_Comp(w.src);
        EXPECT_EQ(expr_error, EXPR_OK);
        EXPECT_FLOAT_EQ(v, w.value);
    }
}

struct Rejected {
    const char *src;
    int code;
};

const Rejected kRejected[] = {
    {"sin x", EXPR_ESYNTAX},
    {"exit", EXPR_ESYNTAX},  // registered below: a function named without its arguments
    {"sin", EXPR_ESYNTAX},
    {"w()", EXPR_ESYNTAX},
    {"hypot(3)", EXPR_EFEW},
    {"hypot(3,4,5)", EXPR_EMANY},
    {"hypot(,4)", EXPR_ESYNTAX},
    {"hypot(3,)", EXPR_EFEW},
    {"()", EXPR_ESYNTAX},
    {"(2", EXPR_ESYNTAX},
    {"2)", EXPR_ESYNTAX},
    {"*2", EXPR_ESYNTAX},
    {"+2", EXPR_ESYNTAX},
    {"1-+1", EXPR_ESYNTAX},
    {"x.5", EXPR_ESYNTAX},
    {"1,2", EXPR_ESYNTAX},
    {"\"a\"", EXPR_ESYNTAX},
    {"2+\"a\"", EXPR_ESYNTAX},
    {"sin(\"a)", EXPR_ESYNTAX},
    {"sin (", EXPR_ESYNTAX},
    {"sin )", EXPR_ESYNTAX},
    {"nosuch", EXPR_ENAME},
    {"pi2", EXPR_ENAME},
    {"nosuch(1)", EXPR_ENAME},
    {"2#3", EXPR_EOPERAND},
    {"2\t3", EXPR_EOPERAND},
    {"2=3", EXPR_EOPERAND},
    {"\xC3\xA9", EXPR_EOPERAND},
    {"x\xFF", EXPR_EOPERAND},
};

word ExitStub(const word *) { return 0; }
word CmdStub(const word *) { return 0; }

TEST_F(OnpTest, RejectionsGiveTheirCodes) {
    static FVEntry exitf = {ExitStub, 1, 0, 0.0f, 0};
    static FVEntry wf = {CmdStub, 0, 0, 0.0f, 0};
    Expr_AddFV("exit", &exitf);
    Expr_AddFV("w", &wf);
    for (const Rejected &r : kRejected) {
        SCOPED_TRACE(r.src);
        int st;
        Compile(r.src, &st);
        EXPECT_EQ(st, r.code);
        expr_error = 1;
        EXPECT_EQ(Expr_Comp(r.src), 0.0f);
        EXPECT_EQ(expr_error, r.code);
    }
}

TEST_F(OnpTest, CallArgumentsAreCopiedNotLookedUp) {
    struct Case {
        const char *src;
        const char *prog;
    } cases[] = {
        // A missing name inside a call is found only when the argument is evaluated.
        {"sin(foo(1))", "SIN~(FOO(1))~"},
        // Quotes keep their case, commas and parentheses; outside them text is upper-cased.
        {"hypot(\"a,)b\",x)", "HYPOT~(\"a,)b\",X)~"},
        {"hypot((1),(2))", "HYPOT~((1),(2))~"},
        {"hypot(hypot(1,2),3)", "HYPOT~(HYPOT(1,2),3)~"},
        // Bytes above 0x7F inside an argument list are copied unchecked.
        {"sin(\xE9)", "SIN~(\xE9)~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        int st;
        EXPECT_EQ(Compile(c.src, &st), Blanks(c.prog));
        EXPECT_EQ(st, EXPR_OK);
    }
    expr_error = 1;
    EXPECT_EQ(Expr_Comp("sin(foo(1))"), 0.0f);
    EXPECT_EQ(expr_error, EXPR_ENAME);
}

TEST_F(OnpTest, CheckErrMessages) {
    struct Case {
        int code;
        const char *msg;
    } cases[] = {
        {-1, "Invalid operand"},
        {-2, "Undefined name"},
        {-3, "Too many params in function"},
        {-4, "Too few params in function"},
        {-5, "Syntax error"},
        {0, "Undefined error"},
        {7, "Undefined error"},
    };
    for (const Case &c : cases) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        expr_error = c.code;
        EXPECT_EQ(Expr_CheckErr(buf), c.code);
        EXPECT_STREQ(buf, c.msg);
        EXPECT_LE(std::strlen(buf) + 1, static_cast<std::size_t>(EXPR_MSGSIZE));
        EXPECT_EQ(Expr_CheckErr(nullptr), c.code);
    }
    // After a success the buffer is left as it was.
    Expr_Comp("1");
    char buf[8] = "keep";
    EXPECT_EQ(Expr_CheckErr(buf), 1);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(OnpTest, OperatorStackHolds128PendingEntries) {
    struct Case {
        std::string src;
        int code;
    } cases[] = {
        {std::string(128, '-') + "1", EXPR_OK},
        {std::string(129, '-') + "1", EXPR_ESYNTAX},
        {std::string(128, '!') + "1", EXPR_OK},
        {std::string(129, '!') + "1", EXPR_ESYNTAX},
        {std::string(127, '(') + "1" + std::string(127, ')'), EXPR_OK},
        {std::string(64, '(') + std::string(64, '-') + "1" + std::string(64, ')'), EXPR_OK},
        {std::string(64, '(') + std::string(65, '-') + "1" + std::string(64, ')'), EXPR_ESYNTAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        int st;
        std::string prog = Compile(c.src.c_str(), &st);
        EXPECT_EQ(st, c.code);
        if (st == EXPR_OK) {
            EXPECT_LT(prog.size(), static_cast<std::size_t>(EXPR_PROGSIZE));
        }
    }
}

TEST_F(OnpTest, SourceOf256CharactersCompilesAnd257IsRefused) {
    std::string s256 = "1";
    while (s256.size() < 256) s256 += "+1";
    s256.resize(256);
    if (s256.back() == '+') s256.back() = ' ';
    int st;
    Compile(s256.c_str(), &st);
    EXPECT_EQ(st, EXPR_OK);
    std::string s257 = s256 + "1";
    Compile(s257.c_str(), &st);
    EXPECT_EQ(st, EXPR_ESYNTAX);
}

// The longest programs come from unary minus and '!' piles; they must stay in the buffer
// and the bytes behind it must stay untouched.
TEST_F(OnpTest, ProgramStaysInsideItsBuffer) {
    const std::string sources[] = {
        std::string(128, '-') + std::string(128, '1'),
        std::string(64, '-') + std::string(64, '!') + std::string(128, '1'),
        [] {
            std::string s;
            while (s.size() + 3 <= 256) s += "(1)";
            return s;
        }(),
        [] {
            std::string s;
            while (s.size() + 2 <= 255) s += "x(";
            return s + "1";
        }(),
    };
    for (const std::string &src : sources) {
        std::vector<char> buf(EXPR_PROGSIZE + 64, '#');
        int st = Expr_ONP(buf.data(), src.c_str());
        for (std::size_t k = EXPR_PROGSIZE; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#');
        if (st == EXPR_OK) {
            EXPECT_LT(std::strlen(buf.data()), static_cast<std::size_t>(EXPR_PROGSIZE));
        }
    }
}

}  // namespace
