// onp_diff_test.cpp -- the expression compiler against what its previous implementation made
// of many generated and hostile texts, stored in tests/data/expr_diff/compile.txt: the same
// status and the same bytes, and for a listed compilation the same status.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "cases_fixture.h"
#include "expr_fixture.h"

using namespace grapher;
using testcases::Case;

namespace {

const char kFile[] = GRAPHER_SOURCE_DIR "/tests/data/expr_diff/compile.txt";
const char kFill = '\x5A';  // what the program buffers held before the stored compilations

word CmdStub(const word *) { return 0; }

class OnpDiffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        // A command and a one-argument function beside the library's, as the program has.
        static FVEntry w = {CmdStub, 0, 0, 0.0f, 0};
        static FVEntry exitf = {CmdStub, 1, 0, 0.0f, 0};
        Expr_AddFV("w", &w);
        Expr_AddFV("exit", &exitf);
    }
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

std::string Escaped(const std::string &s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            r += static_cast<char>(c);
        } else {
            r += "\\x";
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

// The compiler into a buffer filled as the stored one was, with room behind the program
// buffer: the status and every byte must be the stored ones (left is the buffer up to its
// last byte that is not the fill), and nothing may be written past the program buffer.
// With len >= 0 it compiles the first len bytes of text, whose byte after them is not a
// terminator; the stored compilation had a zero-terminated copy of them.
void ExpectStored(int line, const std::string &text, int len, int want, const std::string &left) {
    std::vector<char> got(EXPR_PROGSIZE + 32, kFill), stored(left.begin(), left.end());
    stored.resize(got.size(), kFill);
    const int sgot =
        len < 0 ? Expr_ONP(got.data(), text.c_str()) : Expr_ONPn(got.data(), text.data(), len);
    std::size_t diff = 0;
    while (diff < got.size() && got[diff] == stored[diff]) ++diff;
    const std::string src = len < 0 ? text : text.substr(0, static_cast<std::size_t>(len));
    EXPECT_TRUE(sgot == want && diff == got.size())
        << "line " << line << ", source \"" << Escaped(src) << "\" (" << src.size() << " bytes"
        << (len < 0 ? "" : ", a span") << "): status " << sgot << ", stored " << want
        << "; first differing byte "
        << (diff == got.size() ? std::string("none") : std::to_string(diff));
    for (std::size_t k = EXPR_PROGSIZE; k < got.size(); ++k)
        ASSERT_EQ(got[k], kFill) << Escaped(src);
}

// "generated" and "hostile": STATUS PROGRAM TEXT.
void ExpectAllStored(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        ASSERT_EQ(c.words.size(), 4u) << "line " << c.line;
        ExpectStored(c.line, c.words[3], -1, std::stoi(c.words[1]), c.words[2]);
        if (::testing::Test::HasFailure()) return;  // one mismatch says enough
    }
}

TEST_F(OnpDiffTest, GeneratedTextsCompileAsBefore) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("generated", &cases));
    ExpectAllStored(cases);
}

// "span": LEN STATUS PROGRAM TEXT.  A zero byte inside a span ends the text, as it ends a
// terminated one, and the 256-character rule holds for a span as for a terminated text.
TEST_F(OnpDiffTest, SpansCompileAsTheirTerminatedCopies) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("span", &cases));
    for (const Case &c : cases) {
        ASSERT_EQ(c.words.size(), 5u) << "line " << c.line;
        const int len = std::stoi(c.words[1]);
        ASSERT_LE(static_cast<std::size_t>(len), c.words[4].size()) << "line " << c.line;
        ExpectStored(c.line, c.words[4], len, std::stoi(c.words[2]), c.words[3]);
        if (HasFailure()) return;
    }
}

// Piles that fill the operator stack and the program buffer, texts at the length limit and
// unfinished constructs at its edge; and no buffer or no text at all.
TEST_F(OnpDiffTest, HostileTextsCompileAsBefore) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("hostile", &cases));
    ExpectAllStored(cases);
    EXPECT_EQ(Expr_ONP(nullptr, "1"), EXPR_ESYNTAX);
    char a[EXPR_PROGSIZE] = "keep";
    const char want[EXPR_PROGSIZE] = "\0eep";  // the program emptied, nothing else written
    EXPECT_EQ(Expr_ONP(a, nullptr), EXPR_ESYNTAX);
    EXPECT_TRUE(testbuf::SameBytes(a, want, sizeof a));
    EXPECT_EQ(Expr_ONPn(a, "1+2", -1), EXPR_ESYNTAX);
}

// The comparison sees one wrong byte in what a compilation left, and a wrong status.
TEST_F(OnpDiffTest, AStoredCaseThatDiffersIsReported) {
    std::vector<Case> cases;
    ASSERT_TRUE(Load("generated", &cases));
    const Case &c = cases.front();
    std::string left = c.words[2] + "!";
    EXPECT_NONFATAL_FAILURE(ExpectStored(c.line, c.words[3], -1, std::stoi(c.words[1]), left),
                            "first differing byte");
    EXPECT_NONFATAL_FAILURE(
        ExpectStored(c.line, c.words[3], -1, std::stoi(c.words[1]) - 1, c.words[2]), "stored");
}

// A listed compilation compiles each call's arguments where they stand instead of copying
// them: it must give exactly the status of the plain compilation, and a complete listing
// that ends with the program's end.
void ExpectListedAlike(int line, const std::string &text, int want) {
    static ExprItem items[4 * EXPR_MAXSRC];
    static ExprFound found[EXPR_MAXFOUND];
    static ExprListing l;
    l.items = items;
    l.cap = static_cast<int>(std::size(items));
    l.found = found;
    const int got =
        Expr_ONPl(text.data(), static_cast<int>(strnlen(text.c_str(), EXPR_MAXSRC + 1)), &l);
    EXPECT_EQ(got, want) << "line " << line << ", source \"" << Escaped(text) << "\"";
    if (got == EXPR_OK) {
        EXPECT_LE(l.nitems, l.cap) << Escaped(text);
        EXPECT_LE(l.nfound, EXPR_MAXFOUND) << Escaped(text);
        ASSERT_GT(l.nitems, 0) << Escaped(text);
        EXPECT_EQ(items[l.nitems - 1].kind, EI_END) << Escaped(text);
    }
}

// The generated texts, then "listed": STATUS TEXT, calls inside calls in every place an
// argument may end or go wrong, piles at the length limit that write the longest programs
// and fill the operator stack, and deep nests.
TEST_F(OnpDiffTest, ListedCompilationsGiveTheStatusOfPlainOnes) {
    std::vector<Case> generated, listed;
    ASSERT_TRUE(Load("generated", &generated));
    ASSERT_TRUE(Load("listed", &listed));
    for (const Case &c : generated) {
        ExpectListedAlike(c.line, c.words[3], std::stoi(c.words[1]));
        if (HasFailure()) return;
    }
    for (const Case &c : listed) {
        ASSERT_EQ(c.words.size(), 3u) << "line " << c.line;
        ExpectListedAlike(c.line, c.words[2], std::stoi(c.words[1]));
        if (HasFailure()) return;
    }
}

// Restores a row of the operator table when a test that changed it ends.
struct RowGuard {
    ExprOperator &row;
    ExprOperator saved;
    explicit RowGuard(ExprOperator &r) : row(r), saved(r) {}
    ~RowGuard() { row = saved; }
};

// The implicit product is the '*' row's: moved to the priority of '+', 6/2x groups as 6/2*x.
TEST_F(OnpDiffTest, ImplicitMultiplicationTakesTheStarRowsPriority) {
    auto compile = [](const char *src) {
        ExprProgram prog;
        EXPECT_EQ(Expr_ONP(prog, src), EXPR_OK) << src;
        return std::string(prog);
    };
    EXPECT_NE(compile("6/2x"), compile("6/2*x"));
    RowGuard guard(expr_operands[Expr_FindOp('*')]);
    guard.row.priority = expr_operands[Expr_FindOp('+')].priority;
    EXPECT_EQ(compile("6/2x"), compile("6/2*x"));
}

}  // namespace
