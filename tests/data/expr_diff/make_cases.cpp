// make_cases.cpp -- writes compile.txt and evaluate.txt beside it: the texts the two
// differential tests read, and what the expression compiler and the evaluator made of them
// before they were restructured, from the two previous implementations kept here.  Run once,
// when the files were made; the tests compare the engine with the files, not with this.
//   ninja -C build expr_diff_cases && build/bin/expr_diff_cases tests/data/expr_diff
// It builds against the engine as it stood then (the commit that last changed the files):
// the previous implementations call the name table, the registry and the call gate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/main.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "pc/machine.h"
#include "sys/num.h"
#include "sys/stub32.h"

using namespace grapher;

namespace previous {

// ---- the previous implementation of Expr_ONP, unchanged but for its name -----------------
// The reference the restructured compiler had to match byte for byte, including the partial
// program it leaves behind when it fails.

namespace {

// What the previous item was.  NameB is a name already ended by a blank (x in "x 2"):
// an operand straight after it is an implicit multiplication, as after a number, instead
// of being glued onto the name.  Operand is what a postfix '!' leaves.
enum Cls { Oper, Number, Name, Operand, NameB, Open, Close };

enum { PRIO_MUL = 20, PRIO_NEG = 255, PRIO_MARK = 0 };

inline bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline unsigned Upper(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

struct Compiler {
    char *out, *end;  // end: the last byte, kept for the terminator
    char osym[EXPR_OPSTACK];
    unsigned char oprio[EXPR_OPSTACK];
    int otop;

    bool Put(unsigned c) {
        if (out >= end) return false;
        *out++ = static_cast<char>(c);
        return true;
    }
    bool Push(char s, unsigned char p) {
        if (otop >= EXPR_OPSTACK) return false;
        osym[otop] = s;
        oprio[otop] = p;
        ++otop;
        return true;
    }
    // Pops and copies every entry whose priority is at least (strict: above) prio.
    bool PopWhile(unsigned prio, bool strict) {
        while (otop > 0) {
            unsigned p = oprio[otop - 1];
            if (strict ? !(p > prio) : !(p >= prio)) break;
            if (!Put(static_cast<unsigned char>(osym[--otop]))) return false;
        }
        return true;
    }
    bool ImplicitMul() { return Put(' ') && PopWhile(PRIO_MUL, true) && Push('*', PRIO_MUL); }
    bool PutName(const char *s, int n) {
        if (end - out < n) return false;
        for (int k = 0; k < n; ++k)
            *out++ = static_cast<char>(Upper(static_cast<unsigned char>(s[k])));
        return true;
    }
};

}  // namespace

int PreviousExprONP(char *prog, const char *src) {
    if (!prog) return EXPR_ESYNTAX;
    prog[0] = 0;
    if (!src) return EXPR_ESYNTAX;
    if (strnlen(src, EXPR_MAXSRC + 1) > EXPR_MAXSRC) return EXPR_ESYNTAX;

    Compiler c;
    c.out = prog;
    c.end = prog + EXPR_PROGSIZE - 1;
    c.otop = 0;

    Cls cls = Oper;
    const char *nm = nullptr;  // the name being collected: always contiguous in the source
    int nlen = 0;
    bool reg = false;  // the name is a registry reference ('$')
    int depth = 0;     // 0 outside calls, 1 awaiting '(', n >= 2 inside an argument list
    int argsleft = 0;
    bool argpending = false;
    bool inq = false;

    // Finishing a name: look it up (unless it is a registry reference) and copy it.
    auto finishName = [&]() -> int {
        if (!reg) {
            FVEntry *e = Expr_FindFVn(nm, nlen);
            if (!e) return EXPR_ENAME;
            if (e->fn && e->nargs >= 1) return EXPR_ESYNTAX;
        }
        reg = false;
        if (!c.PutName(nm, nlen)) return EXPR_ESYNTAX;
        return EXPR_OK;
    };

    for (const char *p = src;; ++p) {
        unsigned ch = static_cast<unsigned char>(*p);
        if (ch == 0) break;

        if (ch == '"') {
            if (depth < 2) return EXPR_ESYNTAX;
            inq = !inq;
        }
        if (inq) {
            if (!c.Put(ch)) return EXPR_ESYNTAX;
            continue;
        }
        if (ch == ',') {
            if (depth < 2) return EXPR_ESYNTAX;
            if (depth == 2) {
                if (argsleft == 0) return EXPR_EMANY;
                if (argpending) return EXPR_ESYNTAX;
                argpending = true;
            }
            if (!c.Put(ch)) return EXPR_ESYNTAX;
            continue;
        }
        if (ch == ' ') {
            if (depth >= 1) {
                if (!c.Put(ch)) return EXPR_ESYNTAX;
            } else if (cls == Name) {
                FVEntry *e = nullptr;
                if (!reg) {
                    e = Expr_FindFVn(nm, nlen);
                    if (!e) return EXPR_ENAME;
                }
                if (e && e->fn && e->nargs >= 1) {
                    depth = 1;
                    argsleft = e->nargs;
                    argpending = true;
                }
                reg = false;
                if (!c.PutName(nm, nlen)) return EXPR_ESYNTAX;
                cls = NameB;
            }
            continue;
        }
        ch = Upper(ch);
        if (depth >= 1 && ch != '(' && ch != ')') {
            if (depth == 1) return EXPR_ESYNTAX;  // only '(' may follow a function's name
            if (argpending) {
                argpending = false;
                --argsleft;
            }
            if (!c.Put(ch)) return EXPR_ESYNTAX;
            // The rest of a run of plain argument text goes through the same steps one
            // character at a time with the same outcome: copied, upper-cased.
            for (;;) {
                unsigned d = static_cast<unsigned char>(p[1]);
                if (d == 0 || d == '"' || d == ',' || d == '(' || d == ')') break;
                if (!c.Put(Upper(d))) return EXPR_ESYNTAX;
                ++p;
            }
            continue;
        }
        if (IsDigit(ch) || ch == '.') {
            if (cls == Close || cls == NameB) {
                // The digit after a call's ')' is kept: sin(x)2 is 2 sin(x).
                if (!c.ImplicitMul() || !c.Put(ch)) return EXPR_ESYNTAX;
                cls = Number;
            } else if (cls == Name) {
                if (ch == '.') return EXPR_ESYNTAX;
                ++nlen;
            } else {
                if (!c.Put(ch)) return EXPR_ESYNTAX;
                cls = Number;
            }
            continue;
        }
        if (IsLetter(ch) || ch == '_' || ch == '$') {
            if (ch == '$') {
                if (cls == Name) {
                    // A name glued to a '$' is copied unlooked-up: only the evaluator can
                    // tell whether it exists.
                    if (!c.PutName(nm, nlen) || !c.ImplicitMul()) return EXPR_ESYNTAX;
                    cls = Oper;  // the name is done; the '$' starts the next one below
                }
                reg = true;
            }
            if (cls == Number || cls == Close || cls == NameB) {
                if (!c.ImplicitMul()) return EXPR_ESYNTAX;
            }
            if (cls == Name) {
                ++nlen;
            } else {
                nm = p;
                nlen = 1;
                cls = Name;
            }
            continue;
        }
        if (ch == '(') {
            if (depth >= 1) {
                if (depth == 1 && !c.Put(' ')) return EXPR_ESYNTAX;
                ++depth;
                if (!c.Put('(')) return EXPR_ESYNTAX;
                cls = Open;
                continue;
            }
            if (cls == Number || cls == Close || cls == NameB) {
                if (!c.ImplicitMul()) return EXPR_ESYNTAX;
            } else if (cls == Name) {
                FVEntry *e = nullptr;
                if (!reg) {
                    e = Expr_FindFVn(nm, nlen);
                    if (!e) return EXPR_ENAME;
                }
                if (e && e->fn && e->nargs >= 1) {
                    depth = 2;
                    argsleft = e->nargs;
                    argpending = true;
                    if (!c.PutName(nm, nlen) || !c.Put(' ') || !c.Put('(')) return EXPR_ESYNTAX;
                    cls = Open;
                    continue;
                }
                reg = false;
                if (!c.PutName(nm, nlen) || !c.ImplicitMul()) return EXPR_ESYNTAX;
            }
            if (!c.Push('(', PRIO_MARK)) return EXPR_ESYNTAX;
            cls = Open;
            continue;
        }
        if (ch == ')') {
            if (depth == 1) return EXPR_ESYNTAX;
            if (depth >= 2) {
                --depth;
                if (!c.Put(')')) return EXPR_ESYNTAX;
                if (depth == 1) {
                    depth = 0;
                    if (argsleft != 0) return EXPR_EFEW;
                    cls = Close;
                }
                continue;
            }
            if (cls == Open) return EXPR_ESYNTAX;
            if (!c.Put(' ')) return EXPR_ESYNTAX;
            if (cls == Name) {
                int r = finishName();
                if (r != EXPR_OK) return r;
            }
            if (!c.Put(' ')) return EXPR_ESYNTAX;
            for (;;) {
                if (c.otop == 0) return EXPR_ESYNTAX;
                char s = c.osym[--c.otop];
                if (c.oprio[c.otop] == PRIO_MARK) break;
                if (!c.Put(static_cast<unsigned char>(s))) return EXPR_ESYNTAX;
            }
            cls = Close;
            continue;
        }

        int k = Expr_FindOp(static_cast<int>(ch));
        if (k < 0) return EXPR_EOPERAND;
        if (cls == Oper || cls == Open) {
            if (ch == '-') {
                if (!c.Put('0') || !c.Put(' ') || !c.Push('-', PRIO_NEG)) return EXPR_ESYNTAX;
            } else if (ch == '!') {
                if (!c.Put(' ') || !c.Push('!', expr_operands[k].priority)) return EXPR_ESYNTAX;
                cls = Oper;
            } else {
                return EXPR_ESYNTAX;
            }
            continue;
        }
        if (cls == Name) {
            int r = finishName();
            if (r != EXPR_OK) return r;
        }
        if (!c.Put(' ')) return EXPR_ESYNTAX;
        cls = Oper;
        if (!c.PopWhile(expr_operands[k].priority, false)) return EXPR_ESYNTAX;
        if (!c.Push(static_cast<char>(ch), expr_operands[k].priority)) return EXPR_ESYNTAX;
        if (expr_operands[k].nargs == 1) cls = Operand;
    }

    if (inq || depth > 0) return EXPR_ESYNTAX;
    if (cls == Name) {
        int r = finishName();
        if (r != EXPR_OK) return r;
    }
    if (!c.Put(' ')) return EXPR_ESYNTAX;
    while (c.otop > 0) {
        --c.otop;
        if (c.oprio[c.otop] == PRIO_MARK) return EXPR_ESYNTAX;
        if (!c.Put(static_cast<unsigned char>(c.osym[c.otop]))) return EXPR_ESYNTAX;
    }
    *c.out = 0;
    return EXPR_OK;
}

// ---- the previous implementation of Expr_Comp, unchanged but for its name ----------------
// It copied each argument of a call and compiled the copy.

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

// ---- the files -----------------------------------------------------------------------------
// One case a line, words separated by one blank; a text is a quoted word, in which every
// byte outside 0x20-0x7E, the quote and the backslash are written \xHH.

std::string Quoted(const char *p, std::size_t n) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
            r += static_cast<char>(c);
        } else {
            r += "\\x";
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r + "\"";
}
std::string Quoted(const std::string &s) { return Quoted(s.data(), s.size()); }

// A buffer as a compilation or an evaluation left it, up to its last byte that is not the
// fill it started as: what follows is the fill again.
std::string Left(const std::vector<char> &b, char fill) {
    std::size_t n = b.size();
    while (n > 0 && b[n - 1] == fill) --n;
    return Quoted(b.data(), n);
}

struct Out {
    std::FILE *f;
    long cases = 0;
    void Line(const std::string &s) {
        std::fputs(s.c_str(), f);
        std::fputc('\n', f);
        ++cases;
    }
};

// ---- the compiler's cases ------------------------------------------------------------------

const char kFill = '\x5A';

// The previous compiler into a buffer of EXPR_PROGSIZE + 32 bytes filled with kFill: its
// status and what it left.
std::string Compiled(const std::string &src) {
    std::vector<char> prog(EXPR_PROGSIZE + 32, kFill);
    const int st = previous::PreviousExprONP(prog.data(), src.c_str());
    return std::to_string(st) + " " + Left(prog, kFill);
}

int Status(const std::string &src) {
    std::vector<char> prog(EXPR_PROGSIZE);
    return previous::PreviousExprONP(prog.data(), src.c_str());
}

// Pieces that reach every rule: names of every kind (value, command, functions of one and two
// arguments, unregistered, registry references, glued to '$'), numbers, every operator, the
// characters that are refused, quotes, commas, blanks, parentheses and bytes above 0x7F.
const char *const kPieces[] = {
    "sin",      "SIN",    "Sin", "hypot", "HyPot", "x",    "X",    "pi", "w", "exit",
    "nosuch",   "abs",    "cos", "$a",    "$",     "a",    "_",    "_x", "2", "3.5",
    ".",        "0",      "12",  "1.5.2", "(",     "(",    ")",    ")",  ",", "\"",
    "\"a,)b\"", "\"q\"",  " ",   " ",     "  ",    "+",    "-",    "-",  "*", "/",
    "^",        "!",      "%",   "#",     "\t",    "\xE9", "\xFF", "=",  "y", "e9",
    "sin(",     "hypot(", "x(",  "(1)",   "--",    "!!",
};

std::string RandomText(std::mt19937 &rng) {
    std::uniform_int_distribution<int> pieces(0, static_cast<int>(std::size(kPieces)) - 1);
    std::uniform_int_distribution<int> count(0, 40), byte(1, 255), pick(0, 15);
    std::string s;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
        if (pick(rng) == 0)
            s += static_cast<char>(byte(rng));  // any byte but the terminator
        else
            s += kPieces[pieces(rng)];
    }
    return s;
}

word CmdStub(const word *) { return 0; }

void CompileCases(Out &o) {
    // A command and a one-argument function beside the library's, as the program has.
    static FVEntry w = {CmdStub, 0, 0, 0.0f, 0};
    static FVEntry exitf = {CmdStub, 1, 0, 0.0f, 0};
    Expr_AddFV("w", &w);
    Expr_AddFV("exit", &exitf);

    // Generated texts; the listed compilations take the same ones.
    std::mt19937 rng(20261223);
    for (int k = 0; k < 40000; ++k) {
        const std::string t = RandomText(rng);
        o.Line("generated " + Compiled(t) + " " + Quoted(t));
    }

    // Spans of longer texts, against their terminated copies; a zero byte inside a span ends
    // the text, as it ends a terminated one.
    std::mt19937 srng(7);
    auto span = [&](const std::string &t, int len) {
        const std::string src = t.substr(0, static_cast<std::size_t>(len));
        o.Line("span " + std::to_string(len) + " " + Compiled(src) + " " + Quoted(t));
    };
    for (int k = 0; k < 10000; ++k) {
        std::string t = RandomText(srng) + "1(\"," + RandomText(srng);
        if (k % 10 == 0 && !t.empty()) t[static_cast<std::size_t>(k) % t.size()] = 0;
        std::uniform_int_distribution<int> len(0, static_cast<int>(t.size()));
        span(t, len(srng));
    }
    // The 256-character rule holds for a span as for a terminated text.
    const std::string big(300, '1');
    for (int len : {0, 1, 255, 256, 257, 300}) span(big, len);

    // Piles that fill the operator stack and the program buffer, texts at the length limit
    // and unfinished constructs at its edge.
    std::vector<std::string> texts;
    for (int n = 120; n <= 136; ++n) {
        const std::size_t u = static_cast<std::size_t>(n);
        texts.push_back(std::string(u, '-') + "1");
        texts.push_back(std::string(u, '!') + "1");
        texts.push_back(std::string(u, '(') + "1" + std::string(u, ')'));
        texts.push_back(std::string(u / 2, '(') + std::string(u - u / 2, '-') + "1");
    }
    for (const char *unit :
         {"x(", "(1)", "sin(", "-1", "2x", "1+", "$a", "\"", "x ", "hypot(1,", "!"}) {
        std::string s;
        while (s.size() < 300) {
            s += unit;
            texts.push_back(s);
            texts.push_back(s + "1)");
        }
    }
    for (std::size_t n = 250; n <= 260; ++n) {
        std::string s = "1";
        while (s.size() < n) s += "+x";
        s.resize(n);
        texts.push_back(s);
        texts.push_back("sin(" + s.substr(0, n - 5) + ")");
    }
    texts.push_back(std::string(128, '-') + std::string(128, '1'));
    texts.push_back(std::string(64, '-') + std::string(64, '!') + std::string(128, '1'));
    for (const std::string &t : texts) o.Line("hostile " + Compiled(t) + " " + Quoted(t));

    // Listed compilations: the status of the plain one for calls inside calls, in every place
    // an argument may end or go wrong, piles at the length limit and deep nests.
    auto listed = [&](const std::string &t) {
        o.Line("listed " + std::to_string(Status(t)) + " " + Quoted(t));
    };
    static const char *const kArgs[] = {
        "1",  "x",      "$a",        "sin(x)", "hypot(1,2)", "(1,2)",   "()",  "\"q,)\"", "",
        " ",  "1\"a\"", "\"a\"1",    "nosuch", "sin",        "exit(1)", "-",   "!",       "(1",
        "1)", "sin x",  "hypot(,1)", "w",      "x$a",        "\"",      "2 3", "1.5.2"};
    for (const char *f : {"sin(", "hypot(", "sin (", "hypot ( ", "exit("})
        for (const char *a : kArgs)
            for (const char *b : kArgs) {
                listed(std::string(f) + a + ")");
                listed(std::string(f) + a + "," + b + ")");
                listed(std::string(f) + a + "," + b + "," + a + ")");
                listed(std::string(f) + a + "," + b);
                listed("2" + std::string(f) + "sin(" + a + ")," + b + ")x");
            }
    for (const char *u :
         {"-", "!", "x(", "2(", "-x", "(", "2x", "a$", "-(", "-1a$", "sin(", "hypot(1,"})
        for (std::size_t len : {120, 127, 128, 129, 130, 255, 256}) {
            std::string s;
            while (s.size() < len) s += u;
            s.resize(len);
            listed(s);
            listed(s + "1)");
        }
    for (int n = 1; n <= 90; ++n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "sin(";
        s += "x";
        for (int i = 0; i < n; ++i) s += ")";
        listed(s);
        listed(s.substr(0, s.size() - 1));
    }
}

// ---- the evaluator's cases -----------------------------------------------------------------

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
word T_Eval(const word *a) { return W_Float(previous::PreviousExprComp(W_ToText(a[0]))); }

FVEntry e_len = {T_Len, 1, 0, 0.0f, FV_TEXT_ARG1};
FVEntry e_mix = {T_Mix, 2, FV_FLOAT_RESULT | FV_FLOAT_ARG2, 0.0f, FV_TEXT_ARG1};
FVEntry e_two = {T_Two, 2, 0, 0.0f, FV_TEXT_ARG1 | FV_TEXT_ARG2};
FVEntry e_eval = {T_Eval, 1, FV_FLOAT_RESULT, 0.0f, FV_TEXT_ARG1};
FVEntry x_entry = {nullptr, 0, 0, 0.0f, 0};

// The previous evaluator from the status 7 and a string buffer of '#': the value's bits, the
// status and the strings it collected.
std::string Evaluated(const std::string &text) {
    std::memset(expr_strbuf, '#', EXPR_STRBUF);
    expr_error = 7;
    const float v = previous::PreviousExprComp(text.c_str());
    char bits[16];
    std::snprintf(bits, sizeof bits, "%08X", static_cast<unsigned>(F_Bits(v)));
    const std::vector<char> strings(expr_strbuf, expr_strbuf + EXPR_STRBUF);
    return std::string(bits) + " " + std::to_string(expr_error) + " " + Left(strings, '#');
}

// A random expression of calls (of the right and the wrong number of arguments), quoted
// texts, numbers, names and registry variables, nested up to depth levels.
std::string Gen(std::mt19937 &rng, int depth) {
    static const char *const kLeaves[] = {"1",       "2.5",   "x",     "$a",        "$nosuch",
                                          "nosuch",  "pi",    "1.5.2", "\"ab,c)\"", "\"\"",
                                          "\"x+1\"", "\"(\"", "3!",    ".",         "0"};
    static const char *const kCalls[] = {"sin",   "hypot", "powi",   "t_len",
                                         "t_mix", "t_two", "t_eval", "abs"};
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
    return Gen(rng, depth - 1) + kOps[std::uniform_int_distribution<int>(0, 7)(rng)] +
           Gen(rng, depth - 1);
}

void EvaluateCases(Out &o) {
    // A table of its own: the library, x at 2, $a at 5 and the four test functions.
    if (InitExpr() != 1 || Expr_AddFV("x", &x_entry) != 1) std::exit(1);
    x_entry.value = 2.0f;
    VR_New("a", VR_FLOAT, &reg_a);
    Expr_AddFV("t_len", &e_len);
    Expr_AddFV("t_mix", &e_mix);
    Expr_AddFV("t_two", &e_two);
    Expr_AddFV("t_eval", &e_eval);

    std::mt19937 rng(1223);
    for (int k = 0; k < 20000; ++k) {
        std::string s = Gen(rng, 4);
        // Every fourth text is damaged: a character dropped or a quote, comma or parenthesis
        // put in, so the evaluator also meets what the compiler lets through at the edges.
        if (k % 4 == 3 && !s.empty()) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
            if (k % 8 == 3)
                s.erase(at, 1);
            else
                s.insert(at, 1, "\",()"[k % 4]);
        }
        if (s.size() > EXPR_MAXSRC + 4) s.resize(EXPR_MAXSRC + 4);
        o.Line("generated " + Evaluated(s) + " " + Quoted(s));
    }
    // Arguments at the length limit.
    for (std::size_t n = 240; n <= 260; ++n) {
        std::string arg = "1";
        while (arg.size() < n) arg += "+x";
        arg.resize(n);
        if (arg.back() == '+') arg.back() = '1';
        for (const std::string &s :
             {"sin(" + arg + ")", "t_mix(\"q\"," + arg + ")", arg, "t_eval(\"" + arg + "\")"})
            o.Line("limit " + Evaluated(s) + " " + Quoted(s));
    }
}

bool Write(const std::string &path, const char *head, void (*cases)(Out &)) {
    Out o{std::fopen(path.c_str(), "w")};
    if (!o.f) return false;
    std::fputs(head, o.f);
    cases(o);
    std::fprintf(o.f, "end %ld\n", o.cases);
    return std::fclose(o.f) == 0;
}

const char kCompileHead[] =
    "# compile.txt -- texts and what the previous expression compiler made of them, for\n"
    "# tests/onp_diff_test.cpp; written by make_cases.cpp beside it.  One case a line:\n"
    "#   generated STATUS PROGRAM TEXT   Expr_ONP of TEXT (and Expr_ONPl's status)\n"
    "#   span LEN STATUS PROGRAM TEXT    Expr_ONPn of the first LEN bytes of TEXT\n"
    "#   hostile STATUS PROGRAM TEXT     Expr_ONP of TEXT\n"
    "#   listed STATUS TEXT              Expr_ONPl of TEXT gives the status of Expr_ONP\n"
    "# PROGRAM is the buffer of EXPR_PROGSIZE + 32 bytes, filled with 5Ah before, as the\n"
    "# compilation left it, up to its last byte that is not 5Ah.  Texts are quoted; a byte\n"
    "# outside 20h-7Eh, the quote and the backslash are written \\xHH.  The last line counts\n"
    "# the cases.\n";

const char kEvaluateHead[] =
    "# evaluate.txt -- texts and what the previous evaluator made of them, for\n"
    "# tests/eval_diff_test.cpp; written by make_cases.cpp beside it.  One case a line:\n"
    "#   generated VALUE STATUS STRINGS TEXT\n"
    "#   limit VALUE STATUS STRINGS TEXT\n"
    "# Expr_Comp of TEXT from expr_error 7 and an expr_strbuf of '#', with x = 2, $a = 5 and\n"
    "# the test's functions t_len, t_mix, t_two and t_eval: VALUE the result's bits in hex,\n"
    "# STATUS expr_error after it, STRINGS expr_strbuf up to its last byte that is not '#'.\n"
    "# Texts are quoted; a byte outside 20h-7Eh, the quote and the backslash are written\n"
    "# \\xHH.  The last line counts the cases.\n";

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: expr_diff_cases DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    vpc::Reset();
    if (Main_InitMemory() != 1 || InitExpr() != 1 || InitVR() != 1 ||
        Expr_AddFV("x", &x_entry) != 1)
        return 1;
    if (!Write(dir + "/compile.txt", kCompileHead, CompileCases) ||
        !Write(dir + "/evaluate.txt", kEvaluateHead, EvaluateCases)) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
