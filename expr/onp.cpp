// onp.cpp -- the expression compiler: one left-to-right pass with an operator stack that
// turns infix text into the blank-separated reverse-Polish program the evaluator runs.
#include "expr/onp.h"

#include <cstring>

#include "expr/alphabet.h"
#include "expr/expr.h"

namespace grapher {

std::int32_t expr_error = 1;

namespace {

// What the previous item was.  NameB is a name already ended by a blank (x in "x 2"):
// an operand straight after it is an implicit multiplication, as after a number, instead
// of being glued onto the name.  Operand is what a postfix '!' leaves.
enum Cls { Oper, Number, Name, Operand, NameB, Open, Close };

// The unary minus binds tighter than every row of the operator table; the marker of an open
// parenthesis is below them all, so no operator pops it.
enum { PRIO_NEG = 255, PRIO_MARK = 0 };

// What a source byte is to the compiler.  The kinds up to KClose also end a run of plain
// argument text; KOther is an operator symbol or a byte that is refused.
enum Kind : unsigned char { KEnd, KQuote, KComma, KOpen, KClose, KBlank, KDigit, KName, KOther };

struct CharClass {
    Kind kind;
    unsigned char upper;  // the byte as it is copied outside quotes
};

struct CharTable {
    CharClass c[256];
};

// Built on the alphabet of names: its letters and '_' start a name (so does '$'), its digits
// and '.' make numbers.
constexpr CharTable MakeCharTable() {
    CharTable t{};
    for (int ch = 0; ch < 256; ++ch) {
        const int i = Name_Index(ch);
        Kind k = KOther;
        if (i == NAME_END) k = KEnd;
        else if (Name_IsLetterIndex(i) || i == NAME_UNDERSCORE) k = KName;
        else if (Name_IsDigitIndex(i)) k = KDigit;
        const int up = Name_IsLetterIndex(i) ? 'A' + i : ch;
        t.c[ch] = CharClass{k, static_cast<unsigned char>(up)};
    }
    t.c['$'].kind = KName;
    t.c['.'].kind = KDigit;
    t.c['"'].kind = KQuote;
    t.c[','].kind = KComma;
    t.c[' '].kind = KBlank;
    t.c['('].kind = KOpen;
    t.c[')'].kind = KClose;
    return t;
}

constexpr CharTable kChars = MakeCharTable();

// One compilation: the source still to read, the program being written, the operator stack
// and what the previous characters left.  Each step returns a status; EXPR_OK goes on.
struct Compiler {
    const char *p, *stop;  // the character being read and the end of the source
    char *out, *end;       // end: the last byte, kept for the terminator
    char osym[EXPR_OPSTACK];
    unsigned char oprio[EXPR_OPSTACK];
    int otop = 0;

    Cls cls = Oper;
    const char *nm = nullptr;  // the name being collected: always contiguous in the source
    int nlen = 0;
    bool reg = false;        // the name is a registry reference ('$')
    int depth = 0;           // 0 outside calls, 1 awaiting '(', n >= 2 inside an argument list
    int argsleft = 0;        // of the outermost call being copied
    bool argpending = false;  // set by its '(' and each of its ',', cleared by an argument
    bool inq = false;

    bool Put(unsigned c) {
        if (out >= end) return false;
        *out++ = static_cast<char>(c);
        return true;
    }
    bool Push(char s, unsigned char pr) {
        if (otop >= EXPR_OPSTACK) return false;
        osym[otop] = s;
        oprio[otop] = pr;
        ++otop;
        return true;
    }
    // Pops and copies every entry whose priority is at least (strict: above) prio.
    bool PopWhile(unsigned prio, bool strict) {
        while (otop > 0) {
            unsigned pr = oprio[otop - 1];
            if (strict ? !(pr > prio) : !(pr >= prio)) break;
            if (!Put(static_cast<unsigned char>(osym[--otop]))) return false;
        }
        return true;
    }
    // A product of the '*' row that pops only what binds tighter than it.
    bool ImplicitMul() {
        const ExprOperator &mul = expr_operands[Expr_FindOp('*')];
        return Put(' ') && PopWhile(mul.priority, true) && Push(mul.symbol, mul.priority);
    }
    bool PutName() {
        if (end - out < nlen) return false;
        for (int k = 0; k < nlen; ++k) *out++ = static_cast<char>(kChars.c[static_cast<unsigned char>(nm[k])].upper);
        return true;
    }
    void BeginCall(const FVEntry *e, int d) {
        depth = d;
        argsleft = e->nargs;
        argpending = true;
    }

    int EndName(const FVEntry **call);
    int FinishName();
    int Step(unsigned ch, CharClass cc);
    int Comma();
    int Blank();
    int ArgumentText(unsigned ch);
    int Digit(unsigned ch);
    int Letter(unsigned ch);
    int OpenParen();
    int CloseParen();
    int Operator(unsigned ch);
    int Finish();
    int Run();
};

// Ends the collected name: looks it up unless it is a registry reference (-2 when it is not
// registered) and tells, in *call, whether it is a function that takes arguments.  The name
// is not copied yet.
int Compiler::EndName(const FVEntry **call) {
    *call = nullptr;
    if (!reg) {
        const FVEntry *e = Expr_FindFVn(nm, nlen);
        if (!e) return EXPR_ENAME;
        if (e->fn && e->nargs >= 1) *call = e;
    }
    reg = false;
    return EXPR_OK;
}

// A name that ends where no argument list may follow: a function that needs one is -5.
int Compiler::FinishName() {
    const FVEntry *call;
    const int r = EndName(&call);
    if (r != EXPR_OK) return r;
    if (call) return EXPR_ESYNTAX;
    return PutName() ? EXPR_OK : EXPR_ESYNTAX;
}

int Compiler::Run() {
    for (; p < stop; ++p) {
        const unsigned ch = static_cast<unsigned char>(*p);
        const CharClass cc = kChars.c[ch];
        if (cc.kind == KEnd) break;
        const int r = Step(ch, cc);
        if (r != EXPR_OK) return r;
    }
    return Finish();
}

// One source character.  Quotes, commas and blanks come first, before upper-casing; inside
// an argument list everything but a parenthesis is copied.
int Compiler::Step(unsigned ch, CharClass cc) {
    if (cc.kind == KQuote) {
        if (depth < 2) return EXPR_ESYNTAX;
        inq = !inq;
    }
    // The opening quote and the text up to the closing one are copied as they stand; the
    // closing quote goes on as argument text.
    if (inq) return Put(ch) ? EXPR_OK : EXPR_ESYNTAX;
    if (cc.kind == KComma) return Comma();
    if (cc.kind == KBlank) return Blank();
    if (depth >= 1 && cc.kind != KOpen && cc.kind != KClose) return ArgumentText(cc.upper);
    switch (cc.kind) {
    case KDigit: return Digit(ch);
    case KName: return Letter(cc.upper);
    case KOpen: return OpenParen();
    case KClose: return CloseParen();
    default: return Operator(cc.upper);
    }
}

int Compiler::Comma() {
    if (depth < 2) return EXPR_ESYNTAX;
    if (depth == 2) {
        if (argsleft == 0) return EXPR_EMANY;
        if (argpending) return EXPR_ESYNTAX;  // an empty argument
        argpending = true;
    }
    return Put(',') ? EXPR_OK : EXPR_ESYNTAX;
}

// Inside a call a blank is copied; outside one it only ends a name.  A function's name ended
// by a blank awaits its '(' at depth 1.
int Compiler::Blank() {
    if (depth >= 1) return Put(' ') ? EXPR_OK : EXPR_ESYNTAX;
    if (cls != Name) return EXPR_OK;
    const FVEntry *call;
    const int r = EndName(&call);
    if (r != EXPR_OK) return r;
    if (call) BeginCall(call, 1);
    if (!PutName()) return EXPR_ESYNTAX;
    cls = NameB;
    return EXPR_OK;
}

int Compiler::ArgumentText(unsigned ch) {
    if (depth == 1) return EXPR_ESYNTAX;  // only '(' may follow a function's name
    if (argpending) {
        argpending = false;
        --argsleft;
    }
    if (!Put(ch)) return EXPR_ESYNTAX;
    // The rest of a run of plain argument text goes through the same steps one character
    // at a time with the same outcome: copied, upper-cased.
    while (p + 1 < stop) {
        const CharClass d = kChars.c[static_cast<unsigned char>(p[1])];
        if (d.kind <= KClose) break;
        if (!Put(d.upper)) return EXPR_ESYNTAX;
        ++p;
    }
    return EXPR_OK;
}

int Compiler::Digit(unsigned ch) {
    if (cls == Close || cls == NameB) {
        // The digit after a call's ')' is kept: sin(x)2 is 2 sin(x).
        if (!ImplicitMul() || !Put(ch)) return EXPR_ESYNTAX;
        cls = Number;
    } else if (cls == Name) {
        if (ch == '.') return EXPR_ESYNTAX;
        ++nlen;
    } else {
        if (!Put(ch)) return EXPR_ESYNTAX;
        cls = Number;
    }
    return EXPR_OK;
}

// A letter, '_' or '$': starts or continues a name.
int Compiler::Letter(unsigned ch) {
    if (ch == '$') {
        if (cls == Name) {
            // A name glued to a '$' is copied unlooked-up: only the evaluator can tell
            // whether it exists.
            if (!PutName() || !ImplicitMul()) return EXPR_ESYNTAX;
            cls = Oper;  // the name is done; the '$' starts the next one below
        }
        reg = true;
    }
    if (cls == Number || cls == Close || cls == NameB) {
        if (!ImplicitMul()) return EXPR_ESYNTAX;
    }
    if (cls == Name) {
        ++nlen;
    } else {
        nm = p;
        nlen = 1;
        cls = Name;
    }
    return EXPR_OK;
}

int Compiler::OpenParen() {
    if (depth >= 1) {
        if (depth == 1 && !Put(' ')) return EXPR_ESYNTAX;
        ++depth;
        if (!Put('(')) return EXPR_ESYNTAX;
        cls = Open;
        return EXPR_OK;
    }
    if (cls == Number || cls == Close || cls == NameB) {
        if (!ImplicitMul()) return EXPR_ESYNTAX;
    } else if (cls == Name) {
        const FVEntry *call;
        const int r = EndName(&call);
        if (r != EXPR_OK) return r;
        if (call) {
            BeginCall(call, 2);
            if (!PutName() || !Put(' ') || !Put('(')) return EXPR_ESYNTAX;
            cls = Open;
            return EXPR_OK;
        }
        // A value, a command or a registry reference times what the parentheses hold.
        if (!PutName() || !ImplicitMul()) return EXPR_ESYNTAX;
    }
    if (!Push('(', PRIO_MARK)) return EXPR_ESYNTAX;
    cls = Open;
    return EXPR_OK;
}

int Compiler::CloseParen() {
    if (depth == 1) return EXPR_ESYNTAX;
    if (depth >= 2) {
        --depth;
        if (!Put(')')) return EXPR_ESYNTAX;
        if (depth == 1) {  // the call is complete
            depth = 0;
            if (argsleft != 0) return EXPR_EFEW;
            cls = Close;
        }
        return EXPR_OK;
    }
    if (cls == Open) return EXPR_ESYNTAX;
    if (!Put(' ')) return EXPR_ESYNTAX;
    if (cls == Name) {
        const int r = FinishName();
        if (r != EXPR_OK) return r;
    }
    if (!Put(' ')) return EXPR_ESYNTAX;
    for (;;) {
        if (otop == 0) return EXPR_ESYNTAX;
        const char s = osym[--otop];
        if (oprio[otop] == PRIO_MARK) break;
        if (!Put(static_cast<unsigned char>(s))) return EXPR_ESYNTAX;
    }
    cls = Close;
    return EXPR_OK;
}

int Compiler::Operator(unsigned ch) {
    const int k = Expr_FindOp(static_cast<int>(ch));
    if (k < 0) return EXPR_EOPERAND;
    const ExprOperator &op = expr_operands[k];
    if (cls == Oper || cls == Open) {  // where an operand is expected
        if (ch == '-') {
            if (!Put('0') || !Put(' ') || !Push('-', PRIO_NEG)) return EXPR_ESYNTAX;
        } else if (ch == '!') {
            if (!Put(' ') || !Push('!', op.priority)) return EXPR_ESYNTAX;
            cls = Oper;
        } else {
            return EXPR_ESYNTAX;
        }
        return EXPR_OK;
    }
    if (cls == Name) {
        const int r = FinishName();
        if (r != EXPR_OK) return r;
    }
    if (!Put(' ')) return EXPR_ESYNTAX;
    cls = Oper;
    if (!PopWhile(op.priority, false)) return EXPR_ESYNTAX;
    if (!Push(static_cast<char>(ch), op.priority)) return EXPR_ESYNTAX;
    if (op.nargs == 1) cls = Operand;
    return EXPR_OK;
}

int Compiler::Finish() {
    if (inq || depth > 0) return EXPR_ESYNTAX;
    if (cls == Name) {
        const int r = FinishName();
        if (r != EXPR_OK) return r;
    }
    if (!Put(' ')) return EXPR_ESYNTAX;
    while (otop > 0) {
        --otop;
        if (oprio[otop] == PRIO_MARK) return EXPR_ESYNTAX;  // a '(' never closed
        if (!Put(static_cast<unsigned char>(osym[otop]))) return EXPR_ESYNTAX;
    }
    *out = 0;
    return EXPR_OK;
}

}  // namespace

int Expr_ONPn(char *prog, const char *src, int len) {
    if (!prog) return EXPR_ESYNTAX;
    prog[0] = 0;
    if (!src || len < 0 || len > EXPR_MAXSRC) return EXPR_ESYNTAX;
    Compiler c;
    c.p = src;
    c.stop = src + len;
    c.out = prog;
    c.end = prog + EXPR_PROGSIZE - 1;
    return c.Run();
}

int Expr_ONP(char *prog, const char *src) {
    return Expr_ONPn(prog, src, src ? static_cast<int>(strnlen(src, EXPR_MAXSRC + 1)) : 0);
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
