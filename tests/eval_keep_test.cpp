// eval_keep_test.cpp -- the evaluator that keeps what it learns about a text, beside the
// evaluator as it was before it kept anything (kept here as the oracle, which compiled every
// text every time): generated and hostile texts evaluated again and again, names registered
// between and during evaluations, re-entrant commands, quoted texts, registry and operator
// table changes, entries changed in place, storage filled while a kept text runs, and a
// stale entry planted on purpose, which the comparison must catch.  The oracle runs live
// rather than from stored results: it compiles with the present compiler, so what this test
// checks is only that keeping changes nothing, whatever the compiler makes of a text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "expr/alphabet.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "expr_fixture.h"
#include "sys/num.h"
#include "sys/stub32.h"

using namespace grapher;

namespace before {

// ---- the evaluator before it kept anything, unchanged but for its name --------------------

namespace {

float Evaluate(const char *text, std::size_t n);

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

// A name character of a compiled program is one the compiler writes into names: the
// alphabet's letters upper-cased, '_' and '$' (digits only continue a name).
inline bool IsNameCh(unsigned c) {
    const int i = Name_Index(static_cast<int>(c));
    return (Name_IsLetterIndex(i) && c == static_cast<unsigned>('A' + i)) || i == NAME_UNDERSCORE ||
           c == '$';
}
inline bool IsNumCh(unsigned c) {
    return Name_IsDigitIndex(Name_Index(static_cast<int>(c))) || c == '.';
}

// Scans from p to the ',' or ')' at nesting 0 that ends an argument, over nested parentheses
// and quoted texts, whose ',' and ')' end nothing.  With quote set a '"' at nesting 0 ends the
// scan too: it opens the argument's own text.  Returns where the scan ended, or null when the
// program ends first.
const char *ArgumentEnd(const char *p, bool quote) {
    int nest = 0;
    bool q = false;
    for (;; ++p) {
        const unsigned c = static_cast<unsigned char>(*p);
        if (!c) return nullptr;
        if (q) {
            if (c == '"') q = false;
        } else if (c == '"') {
            if (quote && nest == 0) return p;
            q = true;  // a string inside a nested call: its text goes to that call
        } else if (c == '(') {
            ++nest;
        } else if (c == ')') {
            if (nest == 0) return p;
            --nest;
        } else if (c == ',' && nest == 0) {
            return p;
        }
    }
}

// One argument of a call, from its first character p: a number argument is the span from p
// to the returned position; a quoted one (a '"' at nesting 0) has its text collected into
// grapher::expr_strbuf from *sb on (*sstart is where it starts), and the rest up to the end of the
// argument is dropped, its quotes and parentheses still counted as the compiler counted
// them.  Returns the position of the ',' or ')' that ends the argument, or null when the
// program ends first.
const char *Argument(const char *p, int *sb, bool *isstr, int *sstart) {
    p = ArgumentEnd(p, true);
    *isstr = p && *p == '"';
    if (!*isstr) return p;
    *sstart = *sb;
    ++p;
    while (*p && *p != '"') {
        if (*sb < EXPR_STRBUF - 1) grapher::expr_strbuf[(*sb)++] = *p;
        ++p;
    }
    if (!*p) return nullptr;
    grapher::expr_strbuf[*sb] = 0;
    if (*sb < EXPR_STRBUF - 1) ++*sb;
    return ArgumentEnd(p + 1, false);
}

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
    int argn = 0;
    int sb = 0;  // every call's strings start at the beginning of grapher::expr_strbuf

    for (;;) {
        if (!*p) return nullptr;
        bool isstr;
        int sstart = 0;
        const char *argend = Argument(p, &sb, &isstr, &sstart);
        if (!argend) return nullptr;
        if (argn < nargs) {
            const bool wantText = e->tmask & FV_ArgBit(argn + 1);
            if (isstr != wantText) {
                expr_error = EXPR_ESYNTAX;
                return nullptr;
            }
            if (isstr) {
                words[argn] = W_Text(grapher::expr_strbuf + sstart);
            } else {
                // Compiled from its span in this program: a text over 256 characters is
                // refused there as any overlong text is.
                float v = Evaluate(p, static_cast<std::size_t>(argend - p));
                words[argn] = (e->flags & FV_ArgBit(argn + 1)) ? W_Float(v) : W_Int(TruncI32(v));
            }
        }
        ++argn;
        p = argend + 1;
        if (*argend == ')') break;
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

float BeforeExprComp(const char *text) {
    if (!text) return 0;
    return Evaluate(text, strnlen(text, EXPR_MAXSRC + 1));
}

namespace {

// Expr_Comp on the first n bytes of text, which hold no zero byte: an empty text or one
// longer than EXPR_MAXSRC is 0 with expr_error left as it was.
float Evaluate(const char *text, std::size_t n) {
    if (n == 0 || n > EXPR_MAXSRC) return 0;
    char prog[EXPR_PROGSIZE];
    int st = Expr_ONPn(prog, text, static_cast<int>(n));
    expr_error = st;
    if (st != EXPR_OK) return 0;

    float vs[EXPR_VALSTACK];
    int sp = EXPR_VALSTACK;  // fills from the top down
    enum { None, Num, Nam } tok = None;
    const char *ts = prog;

#define EXPR_PUSH(v)                   \
    do {                               \
        if (sp == 0) {                 \
            expr_error = EXPR_ESYNTAX; \
            return 0;                  \
        }                              \
        vs[--sp] = (v);                \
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
                    if (!VR_GetN(ts + 1, len - 1, &f, VR_FLOAT)) {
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
        word r = Prc_ExecProc(expr_operands[k].fn, na, PRC_FLOAT);
        vs[--sp] = W_ToFloat(r);
        tok = None;
        ++p;
    }
#undef EXPR_PUSH
    return sp < EXPR_VALSTACK ? vs[sp] : 0.0f;
}

}  // namespace

}  // namespace before

namespace {

// ---- the world both evaluators run in ------------------------------------------------------
// Commands with effects beyond their value write a log, and the world is put back between
// the two runs of a comparison, so that both start from the same state.

std::string g_log;
float (*g_eval)(const char *) = Expr_Comp;  // what the re-entrant commands evaluate with
float reg_a = 5.0f, reg_tv = 0.25f;

word T_Len(const word *a) {
    const char *s = W_ToText(a[0]);
    g_log += "len:" + std::string(s) + ";";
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
word T_Eval(const word *a) { return W_Float(g_eval(W_ToText(a[0]))); }
word T_Tick(const word *) {
    g_log += "tick;";
    return W_Int(static_cast<std::int32_t>(g_log.size()));
}

// "late", a value registered by a command in the middle of an evaluation.
FVEntry e_late_value = {nullptr, 0, 0, 4.5f, 0};
word T_Late(const word *) {
    const int r = Expr_AddFV("late", &e_late_value);
    g_log += "late" + std::to_string(r) + ";";
    return W_Int(r);
}
// "tv", a registry variable made and removed by commands.
word T_New(const word *) {
    const int r = VR_New("tv", VR_FLOAT, &reg_tv);
    g_log += "new" + std::to_string(r) + ";";
    return W_Int(r);
}
word T_Del(const word *) {
    const int r = VR_Delete("tv");
    g_log += "del" + std::to_string(r) + ";";
    return W_Int(r);
}
// "t_sw", a value that a command turns into a function of one argument in place, without
// any registration: the compiler's view of it changes under the same name.
word T_SwFn(const word *a) { return W_Float(W_ToFloat(a[0]) * 10.0f); }
FVEntry e_sw = {nullptr, 0, 0, 3.0f, 0};
word T_Swap(const word *) {
    g_log += "swap;";
    e_sw.fn = T_SwFn;
    e_sw.nargs = 1;
    e_sw.flags = FV_FLOAT_RESULT | FV_FLOAT_ARG1;
    return W_Int(1);
}
// The name table's generation moved on by hand: whatever is kept is no longer to be used,
// so what this command evaluates runs as when nothing is kept.
word T_Bump(const word *a) {
    ++expr_fvgen;
    return W_Float(g_eval(W_ToText(a[0])));
}
// Evaluates many different texts from inside an evaluation, so that the storage fills up
// while a kept text runs.
word T_Many(const word *a) {
    float sum = 0;
    const int n = W_ToInt(a[0]);
    for (int i = 0; i < n && i < 2000; ++i) {
        const std::string t = "x*" + std::to_string(i) + "+hypot(" + std::to_string(i % 7) + ",x)";
        sum += g_eval(t.c_str());
    }
    g_log += "many;";
    return W_Float(sum);
}

// A second name table, where "t_kind" is a value instead of a function, swapped in by a
// command as a new table would be.
FVNode *g_main = nullptr, *g_alt = nullptr;
word T_KindFn(const word *a) { return W_Float(W_ToFloat(a[0]) * 2.0f); }
FVEntry e_kind_fn = {T_KindFn, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0};
FVEntry e_kind_value = {nullptr, 0, 0, 7.0f, 0};
word T_Alt(const word *) {
    g_log += "alt;";
    expr_fv = g_alt;
    ++expr_fvgen;
    return W_Int(1);
}

FVEntry e_len = {T_Len, 1, 0, 0.0f, FV_TEXT_ARG1};
FVEntry e_mix = {T_Mix, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG2, 0.0f, FV_TEXT_ARG1};
FVEntry e_two = {T_Two, 2, 0, 0.0f, FV_TEXT_ARG1 | FV_TEXT_ARG2};
FVEntry e_eval = {T_Eval, 1, FV_FLOAT_RESULT, 0.0f, FV_TEXT_ARG1};
FVEntry e_tick = {T_Tick, 0, 0, 0.0f, 0};
FVEntry e_late = {T_Late, 0, 0, 0.0f, 0};
FVEntry e_new = {T_New, 0, 0, 0.0f, 0};
FVEntry e_del = {T_Del, 0, 0, 0.0f, 0};
FVEntry e_swap = {T_Swap, 0, 0, 0.0f, 0};
FVEntry e_bump = {T_Bump, 1, FV_FLOAT_RESULT, 0.0f, FV_TEXT_ARG1};
FVEntry e_many = {T_Many, 1, FV_FLOAT_RESULT, 0.0f, 0};
FVEntry e_alt = {T_Alt, 0, 0, 0.0f, 0};

// The trie node of a registered name, for putting the world back.
FVNode *NodeOf(const char *name) {
    FVNode *n = expr_fv;
    for (const char *c = name; *c && n; ++c) n = n->child[Name_Index(*c)];
    return n;
}

// Back to the world both runs start from: "late" not registered, "tv" not in the registry,
// "t_sw" a value.  Undoing a registration is not something the program does, so it moves
// the generation on, as any change of the table does.
void PutBack() {
    if (g_main && expr_fv != g_main) {
        expr_fv = g_main;
        ++expr_fvgen;
    }
    FVNode *late = NodeOf("late");
    if (late && late->entry) {
        late->entry = nullptr;
        ++expr_fvgen;
    }
    if (VR_FindName("tv")) VR_Delete("tv");
    e_sw = FVEntry{nullptr, 0, 0, 3.0f, 0};
    g_log.clear();
}

struct Outcome {
    std::uint32_t value;
    int error;
    char strbuf[EXPR_STRBUF];
    std::string log;
    bool late, tv, swapped;
};

Outcome RunOne(float (*eval)(const char *), const std::string &text, float x) {
    PutBack();
    exprtest::x_entry.value = x;
    std::memset(expr_strbuf, '#', EXPR_STRBUF);
    expr_error = 7;
    g_eval = eval;
    Outcome o;
    o.value = F_Bits(eval(text.c_str()));
    o.error = expr_error;
    std::memcpy(o.strbuf, expr_strbuf, EXPR_STRBUF);
    o.log = g_log;
    FVNode *late = NodeOf("late");
    o.late = late && late->entry;
    o.tv = VR_FindName("tv") != nullptr;
    o.swapped = e_sw.fn != nullptr;
    g_eval = Expr_Comp;
    return o;
}

// The two evaluators on the same text from the same world: the value's bits, the status,
// the strings collected, the commands' effects and what they left must be the same.
::testing::AssertionResult Same(const std::string &text, float x = 2.0f) {
    const Outcome want = RunOne(before::BeforeExprComp, text, x);
    const Outcome got = RunOne(Expr_Comp, text, x);
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    std::string why;
    if (got.value != want.value)
        why += " value " + std::to_string(F_FromBits(got.value)) + " (before " +
               std::to_string(F_FromBits(want.value)) + ")";
    if (got.error != want.error)
        why +=
            " status " + std::to_string(got.error) + " (before " + std::to_string(want.error) + ")";
    const ::testing::AssertionResult bytes =
        testbuf::SameBytes(got.strbuf, want.strbuf, EXPR_STRBUF);
    if (!bytes) why += std::string(" strings: ") + bytes.message();
    if (got.log != want.log) why += " effects '" + got.log + "' (before '" + want.log + "')";
    if (got.late != want.late || got.tv != want.tv || got.swapped != want.swapped)
        why += " left a different world";
    if (why.empty()) return r;
    return ::testing::AssertionFailure() << "\"" << text << "\" at x=" << x << ":" << why;
}

class EvalKeepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::Boot();
        VR_New("a", VR_FLOAT, &reg_a);
        static const struct {
            const char *name;
            FVEntry *e;
        } kNames[] = {{"t_len", &e_len},   {"t_mix", &e_mix},   {"t_two", &e_two},
                      {"t_eval", &e_eval}, {"t_tick", &e_tick}, {"t_late", &e_late},
                      {"t_new", &e_new},   {"t_del", &e_del},   {"t_swap", &e_swap},
                      {"t_sw", &e_sw},     {"t_bump", &e_bump}, {"t_many", &e_many}};
        for (const auto &n : kNames) Expr_AddFV(n.name, n.e);
        // The second table: the library, x, t_eval, t_alt, and t_kind as a value.
        g_main = expr_fv;
        ASSERT_EQ(InitExpr(), 1);
        Expr_AddFV("x", &exprtest::x_entry);
        Expr_AddFV("t_eval", &e_eval);
        Expr_AddFV("t_alt", &e_alt);
        Expr_AddFV("t_kind", &e_kind_value);
        g_alt = expr_fv;
        expr_fv = g_main;
        ++expr_fvgen;
        Expr_AddFV("t_alt", &e_alt);
        Expr_AddFV("t_kind", &e_kind_fn);
    }
    void TearDown() override {
        PutBack();
        exprtest::x_entry.value = 0.0f;
    }
};

// A random text of calls (right and wrong numbers of arguments, with and without blanks
// before the list), quoted texts, numbers, names of every kind, registry variables and the
// commands with effects, nested up to depth levels.
std::string Gen(std::mt19937 &rng, int depth) {
    static const char *const kLeaves[] = {"1",
                                          "2.5",
                                          "x",
                                          "X",
                                          "$a",
                                          "$tv",
                                          "$nosuch",
                                          "nosuch",
                                          "pi",
                                          "1.5.2",
                                          "\"ab,c)\"",
                                          "\"\"",
                                          "\"x+1\"",
                                          "\"(\"",
                                          "3!",
                                          ".",
                                          "0",
                                          "late",
                                          "late$a",
                                          "t_tick",
                                          "t_late",
                                          "t_new",
                                          "t_del",
                                          "t_swap",
                                          "t_sw",
                                          "t_sw(2)",
                                          "sin$a",
                                          "x$a",
                                          "$a$a",
                                          "x 2",
                                          "2x",
                                          "-x",
                                          "!3",
                                          "(1)",
                                          " x ",
                                          "$",
                                          "12345678901234567"};
    static const char *const kCalls[] = {"sin",   "hypot",  "powi", "t_len",  "t_mix",
                                         "t_two", "t_eval", "abs",  "t_bump", "cos"};
    static const char *const kOps[] = {"+", "-", "*", "/", "^", "%", " ", "", "!"};
    const int nleaves = sizeof kLeaves / sizeof *kLeaves, ncalls = sizeof kCalls / sizeof *kCalls;
    std::uniform_int_distribution<int> pick(0, 9);
    const int what = depth <= 0 ? 0 : pick(rng);
    if (what <= 3) return kLeaves[std::uniform_int_distribution<int>(0, nleaves - 1)(rng)];
    if (what <= 6) {
        std::string s = kCalls[std::uniform_int_distribution<int>(0, ncalls - 1)(rng)];
        s += pick(rng) == 0 ? " (" : "(";
        const int n = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int k = 0; k < n; ++k) {
            std::string arg = Gen(rng, depth - 1);
            // A quoted argument is sometimes a text to evaluate again.
            if (pick(rng) == 0) arg = "\"" + Gen(rng, 1) + "\"";
            s += (k ? "," : "") + arg;
        }
        return s + ")";
    }
    if (what == 7) return "-" + Gen(rng, depth - 1);
    if (what == 8) return "(" + Gen(rng, depth - 1) + ")";
    return Gen(rng, depth - 1) + kOps[std::uniform_int_distribution<int>(0, 8)(rng)] +
           Gen(rng, depth - 1);
}

// A text damaged: a character dropped, or a quote, comma, parenthesis, blank, '$' or a byte
// no rule knows put in.
std::string Damage(std::mt19937 &rng, std::string s) {
    if (s.empty()) return s;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
    const int how = std::uniform_int_distribution<int>(0, 7)(rng);
    if (how == 0)
        s.erase(at, 1);
    else
        s.insert(at, 1, "\",() $\xE9#"[how - 1]);
    return s;
}

TEST_F(EvalKeepTest, GeneratedTextsEvaluateAsBeforeEveryTime) {
    std::mt19937 rng(8122);
    const float xs[] = {2.0f, -1.5f, 0.0f};
    for (int k = 0; k < 6000; ++k) {
        std::string s = Gen(rng, 4);
        if (k % 3 == 2) s = Damage(rng, s);
        if (s.size() > EXPR_MAXSRC + 4) s.resize(EXPR_MAXSRC + 4);
        // The first evaluation keeps the text, the next ones run what was kept; x moves.
        for (float x : xs) ASSERT_TRUE(Same(s, x));
    }
}

// The same texts once more, each from inside a command that changes the name table first:
// nothing kept may then be used, and the texts run as they are compiled.
TEST_F(EvalKeepTest, TextsRunAsBeforeWhenWhatIsKeptCannotBeUsed) {
    std::mt19937 rng(8122);
    for (int k = 0; k < 3000; ++k) {
        std::string s = Gen(rng, 3);
        if (k % 3 == 2) s = Damage(rng, s);
        std::string quoted;
        for (char c : s)
            if (c != '"') quoted += c;  // a quoted text cannot hold a quote
        if (quoted.size() > EXPR_MAXSRC - 12) quoted.resize(EXPR_MAXSRC - 12);
        ASSERT_TRUE(Same("t_bump(\"" + quoted + "\")"));
        ASSERT_TRUE(Same(quoted + "+t_bump(\"" + quoted + "\")"));
    }
}

// Hostile texts: at and past the length limit, piles that fill the value and operator
// stacks, deep nests, long arguments and quoted texts longer than the string buffer.
TEST_F(EvalKeepTest, HostileTextsEvaluateAsBefore) {
    std::vector<std::string> texts;
    for (std::size_t n = 250; n <= 260; ++n) {
        std::string s = "1";
        while (s.size() < n) s += "+x";
        s.resize(n);
        texts.push_back(s);
        texts.push_back("sin(" + s.substr(0, n - 5) + ")");
        texts.push_back("t_mix(\"" + std::string(n - 12, 'q') + "\",x)");
    }
    for (int n : {120, 127, 128, 129, 130}) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "1 ";  // values that stay on the stack: 1 1 1 ...
        texts.push_back(std::string(static_cast<std::size_t>(n), '1').insert(0, "(") + ")");
        std::string push;
        for (int i = 0; i < n; ++i) push += "x(";
        texts.push_back(push.substr(0, 256));
        std::string nest;
        for (int i = 0; i < n / 4; ++i) nest += "sin(";
        nest += "x";
        for (int i = 0; i < n / 4; ++i) nest += ")";
        texts.push_back(nest);
        std::string hyp;
        for (int i = 0; i < n / 8; ++i) hyp += "hypot(1,";
        hyp += "x";
        for (int i = 0; i < n / 8; ++i) hyp += ")";
        texts.push_back(hyp);
    }
    std::string many = "t_two(";
    while (many.size() < 240) many += "\"" + std::string(90, 'z') + "\",";
    texts.push_back(many + "\"y\")");
    texts.push_back("t_len(\"" + std::string(240, 'w') + "\")");
    for (const char *t : {"sin(",
                          "sin()",
                          "sin(())",
                          "hypot(,1)",
                          "hypot(1,)",
                          "hypot(1,2,3)",
                          "t_len(x)",
                          "sin(\"a\")",
                          "t_len(\"a\"b)",
                          "t_len(1\"a\")",
                          "t_len(\"a\"\"b\")",
                          "t_two(\"a\",\"b\")",
                          "t_eval(\"t_eval(1)\")",
                          "t_eval(\"sin(x)\")+t_eval(\"sin(x)\")",
                          "sin (x)",
                          "sin ( x )",
                          "hypot ( 1 , x )",
                          "sin$a",
                          "x$a",
                          "$a$a",
                          "late+late",
                          "t_late+late",
                          "t_late+sin(late)",
                          "t_new+$tv",
                          "$tv+t_new+$tv",
                          "t_new+t_del+$tv",
                          "t_swap+t_sw",
                          "t_sw+t_swap+sin(t_sw(2))",
                          "t_swap+t_eval(\"t_sw(2)\")",
                          "2+",
                          "!",
                          "-",
                          "3!2",
                          "  ",
                          ".",
                          "1.5.2*2",
                          "t_tick*t_tick"})
        texts.push_back(t);
    for (const std::string &t : texts)
        for (float x : {2.0f, 3.0f}) EXPECT_TRUE(Same(t, x));
}

// Names registered between evaluations: a text that failed for want of a name, or ran past
// an unknown name glued to a registry variable, is compiled again once the name exists.
TEST_F(EvalKeepTest, NamesRegisteredBetweenEvaluationsAreSeen) {
    static FVEntry later[6];
    const char *const names[] = {"b_one", "b_two", "b_three", "b_four", "b_five", "b_six"};
    for (int i = 0; i < 6; ++i) {
        const std::string n = names[i];
        const std::vector<std::string> texts = {n,
                                                n + "+1",
                                                n + "$a",
                                                "sin(" + n + ")",
                                                "hypot(" + n + ",x)",
                                                "t_eval(\"" + n + "*2\")",
                                                "x$a+" + n};
        for (const std::string &t : texts) ASSERT_TRUE(Same(t));
        later[i] = FVEntry{nullptr, 0, 0, 1.5f + static_cast<float>(i), 0};
        ASSERT_EQ(Expr_AddFV(names[i], &later[i]), 1);
        for (const std::string &t : texts) ASSERT_TRUE(Same(t));
    }
}

// Names registered in the middle of an evaluation, by a command, change what the rest of
// the same evaluation finds, as they did when everything was compiled at its turn.
TEST_F(EvalKeepTest, NamesRegisteredDuringAnEvaluationAreSeenByTheRestOfIt) {
    for (const char *t : {"t_late+late$a", "late$a+t_late+late$a", "t_late+sin(late)",
                          "hypot(t_late,late)", "t_late*t_eval(\"late\")", "sin(t_late)+late$a",
                          "t_eval(\"t_late\")+late$a", "powi(late$a,t_late)+late$a"}) {
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(Same(t));
    }
}

// Registry variables made and removed around and during evaluations.
TEST_F(EvalKeepTest, RegistryChangesAreReadWhenTheyHappen) {
    for (const char *t :
         {"$tv", "t_new+$tv", "$tv+t_new+$tv", "t_new+t_del+$tv", "hypot(t_new,$tv)", "sin($tv)",
          "t_eval(\"$tv\")+t_new+t_eval(\"$tv\")", "t_new+t_del+t_eval(\"$tv\")"}) {
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(Same(t));
    }
    // Made between evaluations, and removed again.
    EXPECT_TRUE(Same("$tv*2"));
    ASSERT_EQ(VR_New("tv", VR_FLOAT, &reg_tv), 1);
    exprtest::x_entry.value = 2.0f;
    EXPECT_EQ(Expr_Comp("$tv*2"), 0.5f);
    EXPECT_EQ(Expr_Comp("sin($tv)"), 0.247403964f);
    ASSERT_EQ(VR_Delete("tv"), 1);
    EXPECT_EQ(Expr_Comp("$tv*2"), 0.0f);
    EXPECT_EQ(expr_error, EXPR_ENAME);
}

// An entry changed in place between or during evaluations (here a value that becomes a
// function) is what the name now stands for, as if the text were compiled again.
TEST_F(EvalKeepTest, EntriesChangedInPlaceAreTakenAsTheyNowAre) {
    for (const char *t :
         {"t_sw", "t_sw(2)", "t_swap+t_sw(2)", "t_sw+t_swap+t_sw(2)", "sin(t_sw)", "hypot(t_sw,1)",
          "t_swap+sin(t_sw)", "t_swap+hypot(t_sw(2),1)", "t_eval(\"t_sw(2)\")+t_swap"}) {
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(Same(t));
    }
    // Between evaluations, kept texts meet the changed entry.
    for (const char *t : {"t_sw*2", "t_sw(2)", "sin(t_sw)", "hypot(t_sw,1)"}) EXPECT_TRUE(Same(t));
    const std::vector<std::string> texts = {"t_sw*2", "t_sw(2)", "sin(t_sw)", "hypot(t_sw,1)",
                                            "sin(t_sw(2))"};
    std::vector<float> kept;
    for (const std::string &t : texts) kept.push_back(Expr_Comp(t.c_str()));
    T_Swap(nullptr);
    for (const std::string &t : texts) {
        const float now = Expr_Comp(t.c_str());
        const int enow = expr_error;
        e_sw = FVEntry{T_SwFn, 1, FV_FLOAT_RESULT | FV_FLOAT_ARG1, 0.0f, 0};
        const float want = before::BeforeExprComp(t.c_str());
        EXPECT_EQ(F_Bits(now), F_Bits(want)) << t;
        EXPECT_EQ(enow, expr_error) << t;
    }
}

// The operator table is read by the compiler: a text kept under one table is compiled
// again under another.
TEST_F(EvalKeepTest, AChangedOperatorTableIsCompiledAgainst) {
    ExprOperator &mul = expr_operands[Expr_FindOp('*')];
    const ExprOperator saved = mul;
    for (const char *t : {"6/2x", "6/2*x", "1+2x", "sin(6/2x)"}) EXPECT_TRUE(Same(t));
    mul.priority = expr_operands[Expr_FindOp('+')].priority;
    for (const char *t : {"6/2x", "6/2*x", "1+2x", "sin(6/2x)"}) EXPECT_TRUE(Same(t));
    mul = saved;
    for (const char *t : {"6/2x", "6/2*x", "1+2x", "sin(6/2x)"}) EXPECT_TRUE(Same(t));
}

// Commands that evaluate many other texts while a kept text runs fill the storage where it
// cannot be dropped; the texts that do not fit run as they are compiled, and the outer one
// goes on with what it kept.
TEST_F(EvalKeepTest, StorageFilledWhileAKeptTextRunsLeavesItsValuesAlone) {
    for (const char *t : {"t_many(600)+sin(x)*hypot(x,2)", "hypot(t_many(900),x)+t_eval(\"x*3\")",
                          "t_eval(\"t_many(700)\")+cos(x)", "t_many(50)+t_many(800)+powi(x,3)"})
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(Same(t));
    // A long run of different texts, each evaluated twice, drops the storage many times.
    for (int i = 0; i < 3000; ++i) {
        const std::string t =
            "sin(x+" + std::to_string(i) + ")*hypot(" + std::to_string(i % 13) + ",x)";
        ASSERT_TRUE(Same(t));
    }
}

// A new name table (InitExpr) under the same names: nothing kept under the old one is used.
TEST_F(EvalKeepTest, ANewNameTableIsANewTable) {
    static FVEntry v1 = {nullptr, 0, 0, 1.0f, 0}, v7 = {nullptr, 0, 0, 7.0f, 0};
    FVNode *const saved = expr_fv;
    ASSERT_EQ(InitExpr(), 1);
    ASSERT_EQ(Expr_AddFV("x", &exprtest::x_entry), 1);
    ASSERT_EQ(Expr_AddFV("t_v", &v1), 1);
    exprtest::x_entry.value = 2.0f;
    EXPECT_EQ(Expr_Comp("t_v+sin(t_v)"), 1.84147096f);
    ASSERT_EQ(InitExpr(), 1);
    ASSERT_EQ(Expr_AddFV("x", &exprtest::x_entry), 1);
    ASSERT_EQ(Expr_AddFV("t_v", &v7), 1);
    EXPECT_EQ(Expr_Comp("t_v+sin(t_v)"), 7.65698671f);
    expr_fv = saved;  // the suite's own table back, as a change of the table
    ++expr_fvgen;
    EXPECT_EQ(Expr_Comp("t_v+1"), 0.0f);
    EXPECT_EQ(expr_error, EXPR_ENAME);
}

// A table replaced in the middle of an evaluation: a text kept earlier in the same
// evaluation is compiled again under the new table, where its name means something else.
TEST_F(EvalKeepTest, ATableReplacedDuringAnEvaluationIsANewTable) {
    for (const char *t :
         {"t_eval(\"t_kind(2)\")+t_alt+t_eval(\"t_kind(2)\")", "t_kind(2)+t_alt+t_kind(2)",
          "t_eval(\"sin(t_kind(x))\")+t_alt+t_eval(\"sin(t_kind(x))\")", "hypot(t_alt,t_kind(3))"})
        for (int again = 0; again < 3; ++again) EXPECT_TRUE(Same(t));
}

// The module resets drop what is kept.
TEST_F(EvalKeepTest, ResetsDropWhatIsKept) {
    exprtest::x_entry.value = 2.0f;
    EXPECT_EQ(Expr_Comp("sin(x)*x"), 1.81859481f);
    Eval_ResetState();
    EXPECT_EQ(Expr_Comp("sin(x)*x"), 1.81859481f);
    EXPECT_TRUE(Same("sin(x)*x"));
}

// The comparison catches a kept result that is no longer right: here a name registered
// behind the generation counter's back, so that what was kept looks current.  The name
// glued to a registry variable is compiled without a look-up and was kept as unknown.
TEST_F(EvalKeepTest, APlantedStaleEntryIsCaught) {
    static FVEntry planted = {nullptr, 0, 0, 2.0f, 0};
    exprtest::x_entry.value = 2.0f;
    ASSERT_TRUE(Same("nsf$a+1"));
    EXPECT_EQ(Expr_Comp("nsf$a+1"), 0.0f);  // kept: the evaluation ends at the unknown name
    const std::uint32_t gen = expr_fvgen;
    ASSERT_EQ(Expr_AddFV("nsf", &planted), 1);
    expr_fvgen = gen;  // the plant: the table changed, the counter says it did not
    EXPECT_FALSE(Same("nsf$a+1")) << "a stale kept program went unnoticed";
    ++expr_fvgen;
    EXPECT_TRUE(Same("nsf$a+1"));
    EXPECT_EQ(Expr_Comp("nsf$a+1"), 11.0f);  // 2 x $a + 1
}

}  // namespace
