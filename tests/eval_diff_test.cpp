// eval_diff_test.cpp -- the evaluator against what its previous implementation made of
// generated texts with calls, nested calls, quoted texts and registry variables, stored in
// tests/data/expr_diff/evaluate.txt: the same value, the same status and the same collected
// strings.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "cases_fixture.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/vr.h"
#include "expr_fixture.h"
#include "sys/num.h"

using namespace grapher;
using testcases::Case;

namespace {

const char kFile[] = GRAPHER_SOURCE_DIR "/tests/data/expr_diff/evaluate.txt";

float reg_a = 5.0f;

word T_Len(const word *a) {
    const char *s = W_ToText(a[0]);
    return W_Int(static_cast<std::int32_t>(std::strlen(s)) * 100 +
                 static_cast<unsigned char>(s[0]));
}
word T_Mix(const word *a) {
    return W_Float(static_cast<float>(std::strlen(W_ToText(a[0]))) * 1000.0f + W_ToFloat(a[1]));
}
word T_Two(const word *a) {
    return W_Int(
        static_cast<std::int32_t>(std::strlen(W_ToText(a[0])) * 31 + std::strlen(W_ToText(a[1]))));
}
word T_Eval(const word *a) { return W_Float(Expr_Comp(W_ToText(a[0]))); }

FVEntry e_len = {T_Len, 1, 0, 0.0f, FV_TEXT_ARG1};
FVEntry e_mix = {T_Mix, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG2, 0.0f, FV_TEXT_ARG1};
FVEntry e_two = {T_Two, 2, 0, 0.0f, FV_TEXT_ARG1 | FV_TEXT_ARG2};
FVEntry e_eval = {T_Eval, 1, FV_FLOAT_RESULT, 0.0f, FV_TEXT_ARG1};

class EvalDiffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        VR_New("a", VR_FLOAT, &reg_a);
        Expr_AddFV("t_len", &e_len);
        Expr_AddFV("t_mix", &e_mix);
        Expr_AddFV("t_two", &e_two);
        Expr_AddFV("t_eval", &e_eval);
    }
    void SetUp() override { exprtest::x_entry.value = 2.0f; }
    // The stored cases of one kind, read once for the process.
    static ::testing::AssertionResult Load(const char *kind, std::vector<Case> *out) {
        static std::vector<Case> all;
        static const ::testing::AssertionResult read = testcases::Read(kFile, &all);
        if (!read) return read;
        *out = testcases::OfKind(all, kind);
        if (out->empty())
            return ::testing::AssertionFailure() << kFile << ": no " << kind << " case";
        return ::testing::AssertionSuccess();
    }
};

// A stored case, VALUE STATUS STRINGS TEXT: Expr_Comp of TEXT from the status 7 and a string
// buffer of '#' must give the value's bits, the status, and the buffer (STRINGS up to its
// last byte that is not '#').
void ExpectStored(const Case &c, const std::string &value, const std::string &strings) {
    ASSERT_EQ(c.words.size(), 5u) << "line " << c.line;
    const std::string &text = c.words[4];
    char want[EXPR_STRBUF];
    std::memset(want, '#', EXPR_STRBUF);
    ASSERT_LE(strings.size(), sizeof want) << "line " << c.line;
    std::memcpy(want, strings.data(), strings.size());
    const std::uint32_t bits = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));

    std::memset(expr_strbuf, '#', EXPR_STRBUF);
    expr_error = 7;
    const float got = Expr_Comp(text.c_str());
    EXPECT_EQ(F_Bits(got), bits) << "line " << c.line << ", " << text << ": " << got << ", stored "
                                 << F_FromBits(bits);
    EXPECT_EQ(expr_error, std::stoi(c.words[2])) << "line " << c.line << ", " << text;
    EXPECT_TRUE(testbuf::SameBytes(expr_strbuf, want, EXPR_STRBUF))
        << "line " << c.line << ", " << text;
}

void ExpectAllStored(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        ExpectStored(c, c.words[1], c.words[3]);
        if (::testing::Test::HasFailure()) return;  // one mismatch says enough
    }
}

// Every fourth text is damaged (a character dropped, or a quote, comma or parenthesis put
// in), so the evaluator also meets what the compiler lets through at the edges.
TEST_F(EvalDiffTest, GeneratedTextsEvaluateAsBefore) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("generated", &cases));
    ExpectAllStored(cases);
}

TEST_F(EvalDiffTest, ArgumentsAtTheLengthLimitEvaluateAsBefore) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("limit", &cases));
    ExpectAllStored(cases);
}

// The comparison sees a wrong value, a wrong status and a wrong string byte.
TEST_F(EvalDiffTest, AStoredCaseThatDiffersIsReported) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("generated", &cases));
    const Case *ok = nullptr;
    for (const Case &c : cases)
        if (c.words[2] == "1" && c.words[3].size() > 0) ok = &c;
    ASSERT_NE(ok, nullptr);
    char other[16];
    std::snprintf(other, sizeof other, "%08lX",
                  std::strtoul(ok->words[1].c_str(), nullptr, 16) ^ 1);
    EXPECT_NONFATAL_FAILURE(ExpectStored(*ok, other, ok->words[3]), "stored");
    Case wrongStatus = *ok;
    wrongStatus.words[2] = "-5";
    EXPECT_NONFATAL_FAILURE(ExpectStored(wrongStatus, ok->words[1], ok->words[3]), "expr_error");
    std::string strings = ok->words[3];
    strings[0] ^= 1;
    EXPECT_NONFATAL_FAILURE(ExpectStored(*ok, ok->words[1], strings), "bytes differ");
}

}  // namespace
