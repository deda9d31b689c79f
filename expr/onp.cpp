// onp.cpp -- the expression compiler: one left-to-right pass with an operator stack that
// turns infix text into the blank-separated reverse-Polish program the evaluator runs.
#include "expr/onp.h"

#include <cstring>

#include "expr/expr.h"

namespace grapher {

std::int32_t expr_error = 1;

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
        for (int k = 0; k < n; ++k) *out++ = static_cast<char>(Upper(static_cast<unsigned char>(s[k])));
        return true;
    }
};

}  // namespace

int Expr_ONP(char *prog, const char *src) {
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
    bool reg = false;      // the name is a registry reference ('$')
    int depth = 0;         // 0 outside calls, 1 awaiting '(', n >= 2 inside an argument list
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

int Expr_CheckErr(char *msg) {
    int e = expr_error;
    if (e == EXPR_OK || !msg) return e;
    const char *t;
    switch (e) {
    case EXPR_EOPERAND: t = "Invalid operand"; break;
    case EXPR_ENAME: t = "Undefined name"; break;
    case EXPR_EMANY: t = "Too many params in function"; break;
    case EXPR_EFEW: t = "Too few params in function"; break;
    case EXPR_ESYNTAX: t = "Syntax error"; break;
    default: t = "Undefined error"; break;
    }
    std::memcpy(msg, t, std::strlen(t) + 1);
    return e;
}

void ONP_ResetState() { expr_error = EXPR_OK; }

}  // namespace grapher
