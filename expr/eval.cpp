// eval.cpp -- the evaluator: compiles a text, then runs its program on a value stack;
// a function's arguments are compiled and evaluated again, recursively, at every call.
#include "expr/eval.h"

#include <cstdlib>
#include <cstring>

#include "expr/alphabet.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "sys/num.h"
#include "sys/stub32.h"

namespace grapher {

char expr_strbuf[EXPR_STRBUF];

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
    return (Name_IsLetterIndex(i) && c == static_cast<unsigned>('A' + i)) || i == NAME_UNDERSCORE || c == '$';
}
inline bool IsNumCh(unsigned c) { return Name_IsDigitIndex(Name_Index(static_cast<int>(c))) || c == '.'; }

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
// expr_strbuf from *sb on (*sstart is where it starts), and the rest up to the end of the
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
        if (*sb < EXPR_STRBUF - 1) expr_strbuf[(*sb)++] = *p;
        ++p;
    }
    if (!*p) return nullptr;
    expr_strbuf[*sb] = 0;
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
    int sb = 0;  // every call's strings start at the beginning of expr_strbuf

    for (;;) {
        if (!*p) return nullptr;
        bool isstr;
        int sstart = 0;
        const char *argend = Argument(p, &sb, &isstr, &sstart);
        if (!argend) return nullptr;
        if (argn < nargs) {
            const bool wantText = (e->tmask >> (argn + 1)) & 1u;
            if (isstr != wantText) {
                expr_error = EXPR_ESYNTAX;
                return nullptr;
            }
            if (isstr) {
                words[argn] = W_Text(expr_strbuf + sstart);
            } else {
                // Compiled from its span in this program: a text over 256 characters is
                // refused there as any overlong text is.
                float v = Evaluate(p, static_cast<std::size_t>(argend - p));
                words[argn] = ((e->flags >> (argn + 1)) & 1u) ? W_Float(v) : W_Int(TruncI32(v));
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
    const int isfloat = e->flags & 1u;
    word r = Prc_ExecProc(e->fn, nargs, isfloat);
    *result = isfloat ? W_ToFloat(r) : static_cast<float>(W_ToInt(r));
    if (*p == ' ') ++p;  // the blank the compiler always puts after a call
    return p;
}

}  // namespace

float Expr_Comp(const char *text) {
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
                        const int isfloat = e->flags & 1u;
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

void Eval_ResetState() { std::memset(expr_strbuf, 0, sizeof expr_strbuf); }

}  // namespace grapher
