// eval_diff_test.cpp -- the evaluator beside its previous implementation, kept here as the
// oracle: generated texts with calls, nested calls, quoted texts and registry variables must
// give the same value, the same status and the same collected strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "buffer_fixture.h"
#include "expr_fixture.h"
#include "sys/num.h"
#include "sys/stub32.h"

using namespace grapher;

namespace previous {

// ---- the previous implementation of Expr_Comp, unchanged but for its name ----------------
// It copied each argument of a call and compiled the copy; only this test keeps it.

float PreviousExprComp(const char *text);

namespace {

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The longest decimal prefix of a token of digits and dots (1.5.2 is 1.5, a lone '.' is 0),
// rounded to float once, from its exact decimal value: what strtof gives in the C locale
// (the program never sets another).  Going through a correctly rounded double first is
// not the same: when the double lands exactly halfway between two floats, the second
// rounding goes to the even one, which may be the wrong side (1.0000000596046447755 is just
// above 1 + 2^-24 and must become 1 + 2^-23, not 1).
//
// Fast path: while the digits fit in 2^53 and the scale in 10^22, both are exact doubles and
// their quotient d is the correctly rounded double.  Rounding d to float is then right
// unless d is itself a float midpoint (a nearer midpoint between d and the exact value would
// be a nearer double): those, and longer numbers, go to strtof.
float ParseNum(const char *s, int n) {
    std::uint64_t m = 0;
    int e10 = 0;
    bool dot = false, exact = true;
    for (int i = 0; i < n; ++i) {
        char c = s[i];
        if (c == '.') {
            if (dot) break;
            dot = true;
            continue;
        }
        if (m >= 900719925474099ull) {  // m * 10 + 9 stays below 2^53
            exact = false;
            break;
        }
        m = m * 10 + static_cast<unsigned>(c - '0');
        if (dot) --e10;
    }
    // An integer below 2^53 is an exact double: one rounding to float.
    if (exact && e10 == 0) return static_cast<float>(static_cast<double>(m));
    if (exact && e10 >= -22) {
        const double d = static_cast<double>(m) / kPow10[-e10];
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // A normal float keeps 23 of the double's 52 fraction bits; a midpoint has the 29
        // it drops equal to 1 followed by 28 zeros.  (d is at least 1e-22, far above the
        // floats' subnormal range, and below 2^53, far below their largest value.)
        if (m == 0 || (bits & 0x1FFFFFFFull) != 0x10000000ull) return static_cast<float>(d);
    }
    char buf[EXPR_MAXSRC + 2];
    if (n > EXPR_MAXSRC + 1) n = EXPR_MAXSRC + 1;
    std::memcpy(buf, s, static_cast<std::size_t>(n));
    buf[n] = 0;
    return std::strtof(buf, nullptr);
}

inline bool IsNameCh(unsigned c) { return (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
inline bool IsNumCh(unsigned c) { return (c >= '0' && c <= '9') || c == '.'; }

// Collects the arguments of the call whose name ended just before p, evaluates them, and
// calls the function.  Returns the position after the call, or null when the evaluation
// must end with 0 (expr_error set where the cause is the evaluator's own).
const char *CallFunction(const FVEntry *e, const char *p, float *result) {
    while (*p == ' ') ++p;
    // A function name reached without its list (sin$a) has nothing to call with.
    if (*p != '(') return nullptr;
    ++p;

    const int nargs = e->nargs;
    word words[FV_MAXARGS];
    char tbuf[EXPR_MAXSRC + 2];
    int argn = 0;
    int sb = 0;  // every call's strings start at the beginning of expr_strbuf

    for (;;) {
        if (!*p) return nullptr;
        int tlen = 0, sstart = 0, nest = 0;
        bool isstr = false, q = false;
        char endch = 0;
        for (;;) {
            unsigned c = static_cast<unsigned char>(*p);
            if (!c) return nullptr;
            if (q) {
                if (c == '"') q = false;
            } else if (c == '"') {
                if (nest == 0) {
                    isstr = true;
                    sstart = sb;
                    ++p;
                    while (*p && *p != '"') {
                        if (sb < EXPR_STRBUF - 1) expr_strbuf[sb++] = *p;
                        ++p;
                    }
                    if (!*p) return nullptr;
                    expr_strbuf[sb] = 0;
                    if (sb < EXPR_STRBUF - 1) ++sb;
                    ++p;
                    // The rest up to the ',' or ')' that ends the argument is dropped;
                    // quotes and parentheses in it still count, as the compiler counted them.
                    int n2 = 0;
                    bool q2 = false;
                    for (;; ++p) {
                        unsigned d = static_cast<unsigned char>(*p);
                        if (!d) return nullptr;
                        if (q2) {
                            if (d == '"') q2 = false;
                        } else if (d == '"') {
                            q2 = true;
                        } else if (d == '(') {
                            ++n2;
                        } else if (d == ')') {
                            if (n2 == 0) break;
                            --n2;
                        } else if (d == ',' && n2 == 0) {
                            break;
                        }
                    }
                    endch = *p++;
                    break;
                }
                q = true;  // a string inside a nested call: its text goes to that call
            } else if (c == '(') {
                ++nest;
            } else if (c == ')') {
                if (nest == 0) {
                    endch = ')';
                    ++p;
                    break;
                }
                --nest;
            } else if (c == ',' && nest == 0) {
                endch = ',';
                ++p;
                break;
            }
            // Past 256 characters the text is kept one byte too long, so the nested
            // evaluation refuses it exactly as it refuses any overlong text.
            if (tlen <= EXPR_MAXSRC) tbuf[tlen++] = static_cast<char>(c);
            ++p;
        }
        if (argn < nargs) {
            const bool wantText = e->tmask & FV_ArgBit(argn + 1);
            if (isstr != wantText) {
                expr_error = EXPR_ESYNTAX;
                return nullptr;
            }
            if (isstr) {
                words[argn] = W_Text(expr_strbuf + sstart);
            } else {
                tbuf[tlen] = 0;
                float v = PreviousExprComp(tbuf);
                words[argn] = (e->flags & FV_ArgBit(argn + 1)) ? W_Float(v) : W_Int(TruncI32(v));
            }
        }
        ++argn;
        if (endch == ')') break;
    }
    if (argn != nargs) {
        expr_error = EXPR_ESYNTAX;
        return nullptr;
    }
    for (int i = 0; i < nargs; ++i) prc_parlist[i] = words[i];
    const int isfloat = e->flags & FV_FLOAT_RESULT;
    word r = Prc_ExecProc(e->fn, nargs, isfloat);
    *result = isfloat ? W_ToFloat(r) : static_cast<float>(W_ToInt(r));
    if (*p == ' ') ++p;  // the blank the compiler always puts after a call
    return p;
}

}  // namespace

float PreviousExprComp(const char *text) {
    if (!text) return 0;
    const std::size_t n = strnlen(text, EXPR_MAXSRC + 1);
    if (n == 0 || n > EXPR_MAXSRC) return 0;
    char prog[EXPR_PROGSIZE];
    int st = Expr_ONP(prog, text);
    expr_error = st;
    if (st != EXPR_OK) return 0;

    float vs[EXPR_VALSTACK];
    int sp = EXPR_VALSTACK;  // fills from the top down
    enum { None, Num, Nam } tok = None;
    const char *ts = prog;

#define EXPR_PUSH(v)                       \
    do {                                   \
        if (sp == 0) {                     \
            expr_error = EXPR_ESYNTAX;     \
            return 0;                      \
        }                                  \
        vs[--sp] = (v);                    \
    } while (0)

    const char *p = prog;
    for (;;) {
        unsigned ch = static_cast<unsigned char>(*p);
        if (!ch) break;
        if (ch == ' ') {
            if (tok == Num) {
                EXPR_PUSH(ParseNum(ts, static_cast<int>(p - ts)));
            } else if (tok == Nam) {
                const int len = static_cast<int>(p - ts);
                if (ts[0] == '$') {
                    float f;
                    if (!VR_GetN(ts + 1, len - 1, &f, 2)) {
                        expr_error = EXPR_ENAME;
                        return 0;
                    }
                    EXPR_PUSH(f);
                } else {
                    const FVEntry *e = Expr_FindFVn(ts, len);
                    if (!e) return 0;
                    if (!e->fn) {
                        EXPR_PUSH(e->value);
                    } else if (e->nargs == 0) {
                        const int isfloat = e->flags & FV_FLOAT_RESULT;
                        word r = Prc_ExecProc(e->fn, 0, isfloat);
                        EXPR_PUSH(isfloat ? W_ToFloat(r) : static_cast<float>(W_ToInt(r)));
                    } else {
                        float v;
                        const char *q = CallFunction(e, p + 1, &v);
                        if (!q) return 0;
                        EXPR_PUSH(v);
                        tok = None;
                        p = q;
                        continue;
                    }
                }
            }
            tok = None;
            ++p;
            continue;
        }
        if (IsNameCh(ch)) {
            if (tok != Nam) {
                ts = p;
                tok = Nam;
            }
            ++p;
            continue;
        }
        if (IsNumCh(ch)) {
            if (tok != Nam && tok != Num) {
                ts = p;
                tok = Num;
            }
            ++p;
            continue;
        }
        int k = Expr_FindOp(static_cast<int>(ch));
        if (k < 0) return 0;
        const int na = expr_operands[k].nargs;
        if (EXPR_VALSTACK - sp < na) return 0;  // how a trailing operator (2+) ends
        prc_parlist[0] = W_Float(vs[sp++]);
        if (na == 2) prc_parlist[1] = W_Float(vs[sp++]);
        word r = Prc_ExecProc(expr_operands[k].fn, na, 1);
        vs[--sp] = W_ToFloat(r);
        tok = None;
        ++p;
    }
#undef EXPR_PUSH
    return sp < EXPR_VALSTACK ? vs[sp] : 0.0f;
}

}  // namespace previous

namespace {

float reg_a = 5.0f;

// The evaluator a test function calls back: the new one, or the oracle while it runs.
float (*g_eval)(const char *) = Expr_Comp;

word T_Len(const word *a) {
    const char *s = W_ToText(a[0]);
    return W_Int(static_cast<std::int32_t>(std::strlen(s)) * 100 + static_cast<unsigned char>(s[0]));
}
word T_Mix(const word *a) {
    return W_Float(static_cast<float>(std::strlen(W_ToText(a[0]))) * 1000.0f + W_ToFloat(a[1]));
}
word T_Two(const word *a) {
    return W_Int(static_cast<std::int32_t>(std::strlen(W_ToText(a[0])) * 31 + std::strlen(W_ToText(a[1]))));
}
word T_Eval(const word *a) { return W_Float(g_eval(W_ToText(a[0]))); }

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
};

// Both evaluators from the same status and string buffer: the value's bits, the status and
// the strings collected must be the same.
void ExpectSame(const std::string &text) {
    char strbuf[EXPR_STRBUF];
    std::memset(expr_strbuf, '#', EXPR_STRBUF);
    expr_error = 7;
    g_eval = previous::PreviousExprComp;
    const float want = previous::PreviousExprComp(text.c_str());
    const int ewant = expr_error;
    std::memcpy(strbuf, expr_strbuf, EXPR_STRBUF);

    std::memset(expr_strbuf, '#', EXPR_STRBUF);
    expr_error = 7;
    g_eval = Expr_Comp;
    const float got = Expr_Comp(text.c_str());
    EXPECT_EQ(F_Bits(got), F_Bits(want)) << text << ": " << got << ", previously " << want;
    EXPECT_EQ(expr_error, ewant) << text;
    EXPECT_TRUE(testbuf::SameBytes(expr_strbuf, strbuf, EXPR_STRBUF)) << text;
}

// A random expression of calls (of the right and the wrong number of arguments), quoted
// texts, numbers, names and registry variables, nested up to depth levels.
std::string Gen(std::mt19937 &rng, int depth) {
    static const char *const kLeaves[] = {"1", "2.5", "x", "$a", "$nosuch", "nosuch", "pi", "1.5.2",
                                          "\"ab,c)\"", "\"\"", "\"x+1\"", "\"(\"", "3!", ".", "0"};
    static const char *const kCalls[] = {"sin", "hypot", "powi", "t_len", "t_mix", "t_two", "t_eval", "abs"};
    static const char *const kOps[] = {"+", "-", "*", "/", "^", "%", " ", ""};
    std::uniform_int_distribution<int> pick(0, 9);
    const int what = depth <= 0 ? 0 : pick(rng);
    if (what <= 3) return kLeaves[std::uniform_int_distribution<int>(0, 14)(rng)];
    if (what <= 6) {
        std::string s = kCalls[std::uniform_int_distribution<int>(0, 7)(rng)];
        s += pick(rng) == 0 ? " (" : "(";
        const int n = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int k = 0; k < n; ++k) s += (k ? "," : "") + Gen(rng, depth - 1);
        return s + ")";
    }
    if (what == 7) return "-" + Gen(rng, depth - 1);
    if (what == 8) return "(" + Gen(rng, depth - 1) + ")";
    return Gen(rng, depth - 1) + kOps[std::uniform_int_distribution<int>(0, 7)(rng)] + Gen(rng, depth - 1);
}

TEST_F(EvalDiffTest, GeneratedTextsEvaluateAsBefore) {
    std::mt19937 rng(1223);
    for (int k = 0; k < 20000; ++k) {
        std::string s = Gen(rng, 4);
        // Every fourth text is damaged: a character dropped or a quote, comma or parenthesis
        // put in, so the evaluator also meets what the compiler lets through at the edges.
        if (k % 4 == 3 && !s.empty()) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
            if (k % 8 == 3) s.erase(at, 1);
            else s.insert(at, 1, "\",()"[k % 4]);
        }
        if (s.size() > EXPR_MAXSRC + 4) s.resize(EXPR_MAXSRC + 4);
        ExpectSame(s);
        if (HasFailure()) return;  // one mismatch says enough
    }
}

TEST_F(EvalDiffTest, ArgumentsAtTheLengthLimitEvaluateAsBefore) {
    for (std::size_t n = 240; n <= 260; ++n) {
        std::string arg = "1";
        while (arg.size() < n) arg += "+x";
        arg.resize(n);
        if (arg.back() == '+') arg.back() = '1';
        for (const std::string &s : {"sin(" + arg + ")", "t_mix(\"q\"," + arg + ")", arg, "t_eval(\"" + arg + "\")"})
            ExpectSame(s);
    }
}

}  // namespace
