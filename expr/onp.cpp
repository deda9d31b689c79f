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
        if (i == NAME_END)
            k = KEnd;
        else if (Name_IsLetterIndex(i) || i == NAME_UNDERSCORE)
            k = KName;
        else if (Name_IsDigitIndex(i))
            k = KDigit;
        const int up = Name_IsLetterIndex(i) ? 'A' + i : ch;
        t.c[ch] = CharClass{k, static_cast<unsigned char>(up)};
    }
    t.c[static_cast<unsigned char>('$')].kind = KName;
    t.c[static_cast<unsigned char>('.')].kind = KDigit;
    t.c[static_cast<unsigned char>('"')].kind = KQuote;
    t.c[static_cast<unsigned char>(',')].kind = KComma;
    t.c[static_cast<unsigned char>(' ')].kind = KBlank;
    t.c[static_cast<unsigned char>('(')].kind = KOpen;
    t.c[static_cast<unsigned char>(')')].kind = KClose;
    return t;
}

constexpr CharTable kChars = MakeCharTable();

// The operator stack, apart from the compiler's own state, so that the state can stay in
// registers: a compilation's steps are all inlined into one loop and nothing takes the
// state's address.
struct OpStack {
    char sym[EXPR_OPSTACK];
    unsigned char prio[EXPR_OPSTACK];
};

// One compilation: the source still to read, the program being written, the operator stack
// and what the previous characters left.  Each step returns a status; EXPR_OK goes on.  Every
// text the evaluator has not kept is compiled, for every column of the plot when its line
// changes with the column, so the common runs (a name, a number, a call's argument text)
// are read by loops of their own that write exactly what the character-by-character rules
// write, failures included.
//
// Listed, a compilation also lists the program's items as the evaluator reads them: every
// number and every name is followed by a blank in the program and every operator stands
// alone, so each item is known the moment it is written.  A call's arguments are then
// compiled where they stand, each by a compilation of its own that ends at the ',' or ')'
// closing it (a text compiles the same alone); the call itself keeps only the rules of its
// list.  An argument that does not compile alone is copied as ever, to be compiled at the
// call.  A listed compilation writes only its numbers' digits and the arguments it copies,
// never more than the plain one writes.
struct Compiler {
    const char *src, *p, *stop;  // the source, the character being read, the end
    char *prog, *out,
        *end;    // the program, where it goes on, its last byte (kept for the terminator)
    char *osym;  // the operator stack
    unsigned char *oprio;
    int otop = 0;
    int marks = 0;  // '(' markers on the operator stack

    Cls cls = Oper;
    const char *nm = nullptr;  // the name being collected: always contiguous in the source
    int nlen = 0;
    const FVNode *walk = nullptr;  // where the name has led in the trie, read as it is collected
    bool reg = false;              // the name is a registry reference ('$')
    int depth = 0;            // 0 outside calls, 1 awaiting '(', n >= 2 inside an argument list
    int argsleft = 0;         // of the outermost call being copied
    bool argpending = false;  // set by its '(' and each of its ',', cleared by an argument
    bool inq = false;

    ExprListing *list = nullptr;  // where the entries found and the items go, if anywhere
    bool argument = false;        // an argument compiled where it stands
    const char *bound = nullptr;  // its closing ',' or ')', once met
    bool oneArg = false;          // copying one argument only, the rest to be compiled
    const char *num = nullptr;    // the number being written, in the program
    const char *arg = nullptr;    // the argument being copied, in the source
    const char *str = nullptr;    // the text of its first quoted part, in the source
    const char *strend = nullptr;
    ExprItem *spare = nullptr;  // where items go once the listing's room is full (its count tells)

    bool Put(unsigned c) {
        if (list) return true;  // a listing needs the numbers' digits only
        return PutNum(c);
    }
    bool PutNum(unsigned c) {
        if (out >= end) return false;
        *out++ = static_cast<char>(c);
        return true;
    }
    ExprItem *Item(ExprItemKind kind, const char *at, std::size_t len, const char *base) {
        ExprItem *it = list->nitems < list->cap ? &list->items[list->nitems] : spare;
        ++list->nitems;
        it->kind = kind;
        it->flags = 0;
        it->at = static_cast<std::uint16_t>(at - base);
        it->len = static_cast<std::uint16_t>(len);
        return it;
    }
    // A blank outside a call: it ends the number before it, if any.
    bool Blank1() {
        if (num) {
            if (list) Item(EI_NUM, num, static_cast<std::size_t>(out - num), prog);
            num = nullptr;
        }
        return Put(' ');
    }
    bool PutOp(char s) {
        if (list) {
            const int row = Expr_FindOp(static_cast<unsigned char>(s));
            ExprItem *it = Item(row >= 0 ? EI_OP : EI_STOP, src, 0, src);
            it->aux = static_cast<std::uint16_t>(row >= 0 ? row : 0);
        }
        return Put(static_cast<unsigned char>(s));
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
            if (!PutOp(osym[--otop])) return false;
        }
        return true;
    }
    // A product of the '*' row that pops only what binds tighter than it.
    bool ImplicitMul() {
        const ExprOperator &mul = expr_operands[Expr_FindOp('*')];
        return Blank1() && PopWhile(mul.priority, true) && Push(mul.symbol, mul.priority);
    }
    // Copies the collected name; call: a list follows it.
    bool PutName(bool call) {
        if (!list) {
            if (end - out < nlen) return false;
            for (int k = 0; k < nlen; ++k)
                *out++ = static_cast<char>(kChars.c[static_cast<unsigned char>(nm[k])].upper);
        } else {
            if (*nm == '$') {
                Item(EI_REG, nm + 1, static_cast<std::size_t>(nlen - 1), src);
            } else {
                ExprItem *it = Item(EI_NAME, nm, static_cast<std::size_t>(nlen), src);
                it->u.e = walk ? walk->entry : nullptr;
                it->flags = call ? EIF_LIST : 0;
            }
        }
        return true;
    }
    void BeginCall(const FVEntry *e, int d) {
        depth = d;
        argsleft = e->nargs;
        argpending = true;
    }
    // The argument copied, which ends at s.
    void ListArg(const char *s, bool last) {
        ExprItem *it = str ? Item(EI_STR, str, static_cast<std::size_t>(strend - str), src)
                           : Item(EI_ARG, arg, static_cast<std::size_t>(s - arg), src);
        if (last) it->flags = EIF_LAST;
        arg = s + 1;
        str = strend = nullptr;
    }

    int EndName(const FVEntry **call);
    int FinishName();
    int Step(unsigned ch, CharClass cc);
    int Blank();
    int Region();
    int RegionMark(const char *s, Kind kind, char **o);
    int Arguments();
    bool OneToken();
    bool CompileArgument();
    int ArgumentEnd(char c);
    int Digit(unsigned ch);
    int Letter(unsigned ch);
    int OpenParen();
    int CloseParen();
    int Operator(unsigned ch);
    int Finish();
    int Run();
};

// What a step returns when an argument compiled where it stands has met its end.
enum { AT_BOUND = 2 };

// An argument compiled where it stands, from p, writing its digits from out: its status,
// the ',' or ')' that ends it (null: none), and where its digits end.
struct Alone {
    int status;
    const char *bound;
    char *out;
};
Alone CompileAlone(const char *src, const char *p, const char *stop, char *prog, char *out,
                   char *end, ExprListing *list);

// Ends the collected name: looks it up unless it is a registry reference (-2 when it is not
// registered) and tells, in *call, whether it is a function that takes arguments.  The name
// is not copied yet.
/* name -> value | command | function ;  $name -> '$' name  (no look-up) */
[[gnu::always_inline]] inline int Compiler::EndName(const FVEntry **call) {
    *call = nullptr;
    if (!reg) {
        const FVEntry *e = walk ? walk->entry : nullptr;
        if (!e) return EXPR_ENAME;
        if (e->fn && e->nargs >= 1) *call = e;
        if (list) {
            // (The list cannot overflow, names being that many at most; were it to, the
            // count says so and the compilation goes on as ever.)
            if (list->nfound < EXPR_MAXFOUND)
                list->found[list->nfound] = ExprFound{e, *call ? e->nargs : 0};
            if (list->nfound <= EXPR_MAXFOUND) ++list->nfound;
        }
    }
    reg = false;
    return EXPR_OK;
}

// A name that ends where no argument list may follow: a function that needs one is -5.
/* operand -> value | command  (a function there wants its call: -5) */
[[gnu::always_inline]] inline int Compiler::FinishName() {
    const FVEntry *call;
    const int r = EndName(&call);
    if (r != EXPR_OK) return r;
    if (call) return EXPR_ESYNTAX;
    return PutName(false) ? EXPR_OK : EXPR_ESYNTAX;
}

/* text -> { operand | operator | blanks } END  (a call's list read by its own steps) */
[[gnu::always_inline]] inline int Compiler::Run() {
    while (p < stop) {
        const unsigned ch = static_cast<unsigned char>(*p);
        const CharClass cc = kChars.c[ch];
        if (cc.kind == KEnd) break;
        // Inside a call everything up to its closing parenthesis is the argument text.
        const int r = depth == 0 ? Step(ch, cc) : list ? Arguments() : Region();
        if (r == AT_BOUND) break;
        if (r != EXPR_OK) return r;
    }
    return Finish();
}

// One source character outside a call (or the run it starts); p moves past what it read.
/* item -> number | name | $name | '(' | ')' | operator | blanks  (outside calls) */
[[gnu::always_inline]] inline int Compiler::Step(unsigned ch, CharClass cc) {
    switch (cc.kind) {
    case KQuote: return EXPR_ESYNTAX;  // a quote belongs in an argument list only
    case KComma:
        if (argument && marks == 0) break;  // the argument's end
        return EXPR_ESYNTAX;                // a comma belongs in an argument list only
    case KBlank: ++p; return Blank();
    case KDigit: {
        const int r = Digit(ch);
        ++p;
        if (r != EXPR_OK || cls != Number) return r;
        // The rest of the number, blanks and all (2 3 is 23), copied as it stands.
        for (; p < stop; ++p) {
            const Kind k = kChars.c[static_cast<unsigned char>(*p)].kind;
            if (k == KDigit) {
                if (!PutNum(static_cast<unsigned char>(*p))) return EXPR_ESYNTAX;
            } else if (k != KBlank) {
                break;
            }
        }
        return EXPR_OK;
    }
    case KName: {
        const int r = Letter(cc.upper);
        ++p;
        if (r != EXPR_OK) return r;
        // The rest of the name: letters, '_' and digits (a '.' or a '$' ends it), followed
        // down the trie as it is read.
        for (; p < stop; ++p) {
            const int i = Name_Index(static_cast<unsigned char>(*p));
            if (i < 0 || i == NAME_END) break;
            ++nlen;
            if (walk) walk = walk->child[i];
        }
        return EXPR_OK;
    }
    case KOpen: ++p; return OpenParen();
    case KClose:
        if (argument && marks == 0) break;  // the argument's end
        ++p;
        return CloseParen();
    default: ++p; return Operator(cc.upper);
    }
    bound = p;
    return AT_BOUND;
}

// Outside a call a blank only ends a name.  A function's name ended by a blank awaits its
// '(' at depth 1.
/* blanks -> ' ' { ' ' }  (end a name) ;  call -> function blanks '(' ... */
[[gnu::always_inline]] inline int Compiler::Blank() {
    if (cls != Name) return EXPR_OK;
    const FVEntry *call;
    const int r = EndName(&call);
    if (r != EXPR_OK) return r;
    if (call) BeginCall(call, 1);
    if (!PutName(call != nullptr)) return EXPR_ESYNTAX;
    cls = NameB;
    return EXPR_OK;
}

// A call being copied: from depth 1 (only blanks and its '(') or from inside its argument
// list, up to the parenthesis that completes it or the end of the source (or, one argument
// only, to the ',' after it).  Everything is copied upper-cased, quoted texts as they
// stand; the ',' of the call's own level and the first character of each argument keep
// the count of arguments.  Every write is guarded as Put guards it, so a failure leaves
// what Put would have left.
/* call -> function [blanks] '(' argument-text { ',' argument-text } ')' */
[[gnu::always_inline]] inline int Compiler::Region() {
    char *o = out;
    const char *s = p;
    int r = EXPR_OK;
    while (s < stop && r == EXPR_OK) {
        const CharClass cc = kChars.c[static_cast<unsigned char>(*s)];
        if (cc.kind == KEnd) break;
        if (!inq && cc.kind >= KDigit) {
            if (depth == 1) {  // only '(' may follow a function's name
                r = EXPR_ESYNTAX;
                break;
            }
            if (argpending) {
                argpending = false;
                --argsleft;
            }
            // The run of plain argument text that starts here.
            do {
                if (o >= end) {
                    r = EXPR_ESYNTAX;
                    break;
                }
                *o++ = static_cast<char>(kChars.c[static_cast<unsigned char>(*s)].upper);
                ++s;
            } while (s < stop && kChars.c[static_cast<unsigned char>(*s)].kind >= KDigit);
            continue;
        }
        const int d = depth;
        r = RegionMark(s, cc.kind, &o);
        ++s;
        if (depth == 0) break;  // the call is complete
        if (oneArg && d == 2 && cc.kind == KComma && r == EXPR_OK) break;
    }
    out = o;
    p = s;
    return r;
}

// One character of a call that is not plain argument text: a blank, a quote or what it
// holds, a parenthesis or a comma.  Writes through *o; at the call's closing parenthesis
// the depth is 0 and the class Close.  Listed, the call's own ',' and ')' end its
// arguments, whose first quoted part at the call's own level is a quoted argument.
/* argument-text -> { byte | blanks | quoted-text | '(' { argument-text | ',' } ')' } */
[[gnu::always_inline]] inline int Compiler::RegionMark(const char *s, Kind kind, char **o) {
    const unsigned ch = static_cast<unsigned char>(*s);
    char *const e = end;
    auto put = [o, e](unsigned c) {
        if (*o >= e) return false;
        *(*o)++ = static_cast<char>(c);
        return true;
    };
    if (inq) {
        // A quoted text is copied as it stands; its closing quote is argument text.
        if (kind == KQuote) {
            inq = false;
            if (argpending) {
                argpending = false;
                --argsleft;
            }
            if (str && !strend) strend = s;
        }
        return put(ch) ? EXPR_OK : EXPR_ESYNTAX;
    }
    if (kind == KBlank) return put(' ') ? EXPR_OK : EXPR_ESYNTAX;
    if (kind == KOpen) {
        if (depth == 1 && !put(' ')) return EXPR_ESYNTAX;
        if (++depth == 2) arg = s + 1;
        return put('(') ? EXPR_OK : EXPR_ESYNTAX;
    }
    if (depth == 1) return EXPR_ESYNTAX;  // only '(' may follow a function's name
    if (kind == KQuote) {
        inq = true;
        if (depth == 2 && !str) str = s + 1;
        return put('"') ? EXPR_OK : EXPR_ESYNTAX;
    }
    if (kind == KComma) {
        if (depth == 2) {
            if (argsleft == 0) return EXPR_EMANY;
            if (argpending) return EXPR_ESYNTAX;  // an empty argument
            argpending = true;
            if (list) ListArg(s, false);
        }
        return put(',') ? EXPR_OK : EXPR_ESYNTAX;
    }
    // The closing parenthesis.
    if (!put(')')) return EXPR_ESYNTAX;
    if (--depth == 1) {
        depth = 0;
        cls = Close;
        if (argsleft != 0) return EXPR_EFEW;
        if (list) ListArg(s, true);
    }
    return EXPR_OK;
}

// A listed call's list: at depth 1 only blanks and its '('; then each argument compiled
// where it stands, as long as they compile, and the rest copied.
/* call -> function [blanks] '(' argument { ',' argument } ')'  (listed) */
[[gnu::always_inline]] inline int Compiler::Arguments() {
    if (depth == 1) {
        while (p < stop && *p == ' ') ++p;
        if (p >= stop || !*p) return EXPR_OK;  // the end: Finish refuses the open call
        if (*p != '(') return EXPR_ESYNTAX;    // only '(' may follow a function's name
        depth = 2;
        arg = ++p;
    }
    while (depth == 2 && arg == p && !inq && (OneToken() || CompileArgument())) {
        const int r = ArgumentEnd(*p++);
        if (r != EXPR_OK) return r;
        arg = p;
    }
    if (depth == 0) return EXPR_OK;
    oneArg = true;  // this argument copied; the next ones are tried again
    const int r = Region();
    oneArg = false;
    return r;
}

// The ',' or ')' that closes an argument compiled where it stands, by the rules of the
// call's list.
/* argument -> text (',' | ')') */
[[gnu::always_inline]] inline int Compiler::ArgumentEnd(char c) {
    if (c == ',') {
        if (argsleft == 0) return EXPR_EMANY;
        if (argpending) return EXPR_ESYNTAX;  // an empty argument
        argpending = true;
        return EXPR_OK;
    }
    depth = 0;  // the call is complete
    cls = Close;
    return argsleft != 0 ? EXPR_EFEW : EXPR_OK;
}

// An argument that is one number, one registry variable or one name, ended at once by its
// ',' or ')', is that item alone without a compilation of its own (a name only when it is a
// value or a command, which is what its compilation would find).  false for any other.
/* argument -> number | $name | value | command */
[[gnu::always_inline]] inline bool Compiler::OneToken() {
    const char *s = p;
    const Kind first = kChars.c[static_cast<unsigned char>(*s)].kind;
    if (first != KDigit && first != KName) return false;
    const bool number = first == KDigit, registry = *s == '$';
    const FVEntry *e = nullptr;
    if (number) {
        while (s < stop && kChars.c[static_cast<unsigned char>(*s)].kind == KDigit) ++s;
    } else {
        const FVNode *n = registry || !expr_fv
                              ? nullptr
                              : expr_fv->child[Name_Index(static_cast<unsigned char>(*s))];
        for (++s; s < stop; ++s) {
            const int i = Name_Index(static_cast<unsigned char>(*s));
            if (i < 0 || i == NAME_END) break;
            if (n) n = n->child[i];
        }
        if (!registry) {
            e = n ? n->entry : nullptr;
            if (!e || (e->fn && e->nargs >= 1)) return false;
        }
    }
    if (s >= stop || (*s != ',' && *s != ')')) return false;
    if (number && end - out < s - p) return false;
    ExprItem *a = Item(number     ? EI_ANUM
                       : registry ? EI_AREG
                                  : EI_ANAME,
                       p, static_cast<std::size_t>(s - p), src);
    if (number) {  // its digits, where its compilation would list them
        a->at = static_cast<std::uint16_t>(out - prog);
        for (const char *c = p; c < s; ++c) *out++ = *c;
    } else if (registry) {
        ++a->at;  // the name after the '$'
        --a->len;
    } else {
        a->u.e = e;
    }
    if (*s == ')') a->flags = EIF_LAST;
    // It counts as the argument's first character, as it would in the copy.
    if (argpending) {
        argpending = false;
        --argsleft;
    }
    p = s;
    return true;
}

// The argument at p compiled by a compilation of its own, whose items follow an EI_ASUB for
// it (or become the one item it is).  false when it does not compile alone or reaches no
// end: nothing is then listed or written for it.
/* argument -> text */
[[gnu::always_inline]] inline bool Compiler::CompileArgument() {
    const int items = list->nitems, found = list->nfound;
    Item(EI_ASUB, p, 0, src);
    const Alone c = CompileAlone(src, p, stop, prog, out, end, list);
    if (c.status != EXPR_OK || !c.bound || list->nitems > list->cap) {
        list->nitems = items;
        list->nfound = found;
        return false;
    }
    // The argument's first character other than a blank or a parenthesis counts it, as the
    // copy would: a compilation with an item before its end has one.
    const int n = list->nitems - items - 1;
    if (n > 1 && argpending) {
        argpending = false;
        --argsleft;
    }
    ExprItem &a = list->items[items];
    a.len = static_cast<std::uint16_t>(c.bound - p);
    if (*c.bound == ')') a.flags = EIF_LAST;
    const ExprItem &one = list->items[items + 1];
    const bool alone =
        n == 2 && (one.kind == EI_NUM || one.kind == EI_REG || (one.kind == EI_NAME && !one.flags));
    if (alone) {  // a number, a registry variable, or a value or command found
        a.kind = one.kind == EI_NUM ? EI_ANUM : one.kind == EI_REG ? EI_AREG : EI_ANAME;
        if (a.kind != EI_ANAME) {
            a.at = one.at;
            a.len = one.len;
        }
        a.u = one.u;
        list->nitems = items + 1;
        list->nfound = found;
    } else {
        a.u.s.sub = static_cast<std::uint32_t>(n);
        a.u.s.found = static_cast<std::uint32_t>(found);
        a.aux = static_cast<std::uint16_t>(list->nfound - found);
    }
    out = c.out;
    p = c.bound;
    return true;
}

/* number -> (digit | '.') { digit | '.' | blanks } ;  name -> name digit */
[[gnu::always_inline]] inline int Compiler::Digit(unsigned ch) {
    if (cls == Close || cls == NameB) {
        // The digit after a call's ')' is kept: sin(x)2 is 2 sin(x).
        if (!ImplicitMul()) return EXPR_ESYNTAX;
        num = out;
        if (!PutNum(ch)) return EXPR_ESYNTAX;
        cls = Number;
    } else if (cls == Name) {
        if (ch == '.') return EXPR_ESYNTAX;
        ++nlen;
        if (walk) walk = walk->child[Name_Index(static_cast<int>(ch))];
    } else {
        if (!num) num = out;
        if (!PutNum(ch)) return EXPR_ESYNTAX;
        cls = Number;
    }
    return EXPR_OK;
}

// A letter, '_' or '$': starts or continues a name.
/* name -> (letter | '_') { letter | digit | '_' } ;  $name -> '$' name */
[[gnu::always_inline]] inline int Compiler::Letter(unsigned ch) {
    if (ch == '$') {
        if (cls == Name) {
            // A name glued to a '$' is copied unlooked-up: only the evaluator can tell
            // whether it exists.
            if (!PutName(false) || !ImplicitMul()) return EXPR_ESYNTAX;
            cls = Oper;  // the name is done; the '$' starts the next one below
        }
        reg = true;
    }
    if (cls == Number || cls == Close || cls == NameB) {
        if (!ImplicitMul()) return EXPR_ESYNTAX;
    }
    if (cls == Name) {
        ++nlen;
        if (walk) walk = walk->child[Name_Index(static_cast<int>(ch))];
    } else {
        nm = p;
        nlen = 1;
        cls = Name;
        const int i = Name_Index(static_cast<int>(ch));
        walk = expr_fv && i >= 0 ? expr_fv->child[i] : nullptr;
    }
    return EXPR_OK;
}

/* operand -> '(' text ')' ;  call -> function '(' ... ;  implicit product */
[[gnu::always_inline]] inline int Compiler::OpenParen() {
    if (cls == Number || cls == Close || cls == NameB) {
        if (!ImplicitMul()) return EXPR_ESYNTAX;
    } else if (cls == Name) {
        const FVEntry *call;
        const int r = EndName(&call);
        if (r != EXPR_OK) return r;
        if (call) {
            BeginCall(call, 2);
            arg = p;
            if (!PutName(true) || !Put(' ') || !Put('(')) return EXPR_ESYNTAX;
            cls = Open;
            return EXPR_OK;
        }
        // A value, a command or a registry reference times what the parentheses hold.
        if (!PutName(false) || !ImplicitMul()) return EXPR_ESYNTAX;
    }
    if (!Push('(', PRIO_MARK)) return EXPR_ESYNTAX;
    ++marks;
    cls = Open;
    return EXPR_OK;
}

/* operand -> '(' text ')' */
[[gnu::always_inline]] inline int Compiler::CloseParen() {
    if (cls == Open) return EXPR_ESYNTAX;
    if (!Blank1()) return EXPR_ESYNTAX;
    if (cls == Name) {
        const int r = FinishName();
        if (r != EXPR_OK) return r;
    }
    if (!Put(' ')) return EXPR_ESYNTAX;
    for (;;) {
        if (otop == 0) return EXPR_ESYNTAX;
        const char s = osym[--otop];
        if (oprio[otop] == PRIO_MARK) break;
        if (!PutOp(s)) return EXPR_ESYNTAX;
    }
    --marks;
    cls = Close;
    return EXPR_OK;
}

/* text -> text infix text | '-' operand | '!' operand | operand '!' */
[[gnu::always_inline]] inline int Compiler::Operator(unsigned ch) {
    const int k = Expr_FindOp(static_cast<int>(ch));
    if (k < 0) return EXPR_EOPERAND;
    const ExprOperator &op = expr_operands[k];
    if (cls == Oper || cls == Open) {  // where an operand is expected
        if (ch == '-') {
            if (list) Item(EI_NUM, out, 1, prog);
            if (!PutNum('0') || !Put(' ') || !Push('-', PRIO_NEG)) return EXPR_ESYNTAX;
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
    if (!Blank1()) return EXPR_ESYNTAX;
    cls = Oper;
    if (!PopWhile(op.priority, false)) return EXPR_ESYNTAX;
    if (!Push(static_cast<char>(ch), op.priority)) return EXPR_ESYNTAX;
    if (op.nargs == 1) cls = Operand;
    return EXPR_OK;
}

/* text -> { operand | operator | blanks } END  (then every operator still stacked) */
[[gnu::always_inline]] inline int Compiler::Finish() {
    if (inq || depth > 0) return EXPR_ESYNTAX;
    if (cls == Name) {
        const int r = FinishName();
        if (r != EXPR_OK) return r;
    }
    if (!Blank1()) return EXPR_ESYNTAX;
    while (otop > 0) {
        --otop;
        if (oprio[otop] == PRIO_MARK) return EXPR_ESYNTAX;  // a '(' never closed
        if (!PutOp(osym[otop])) return EXPR_ESYNTAX;
    }
    *out = 0;
    if (list) Item(EI_END, src, 0, src);
    return EXPR_OK;
}

// Not inlined: the one place a compilation starts another, which has a state of its own.
/* argument -> text (',' | ')')  (compiled where it stands) */
[[gnu::noinline]] Alone CompileAlone(const char *src, const char *p, const char *stop, char *prog,
                                     char *out, char *end, ExprListing *list) {
    OpStack ops;
    ExprItem spare;
    Compiler c;
    c.osym = ops.sym;
    c.oprio = ops.prio;
    c.spare = &spare;
    c.src = src;
    c.p = p;
    c.stop = stop;
    c.prog = prog;  // the numbers' digits are listed from one buffer
    c.out = out;
    c.end = end;
    c.list = list;
    c.argument = true;
    const int r = c.Run();
    return Alone{r, c.bound, c.out};
}

}  // namespace

int Expr_ONPn(char *prog, const char *src, int len) {
    if (!prog) return EXPR_ESYNTAX;
    prog[0] = 0;
    if (!src || len < 0 || len > EXPR_MAXSRC) return EXPR_ESYNTAX;
    OpStack ops;
    Compiler c;
    c.osym = ops.sym;
    c.oprio = ops.prio;
    c.src = c.p = src;
    c.stop = src + len;
    c.prog = c.out = prog;
    c.end = prog + EXPR_PROGSIZE - 1;
    return c.Run();
}

int Expr_ONPl(const char *src, int len, ExprListing *list) {
    list->nfound = list->nitems = 0;
    if (!src || len < 0 || len > EXPR_MAXSRC) return EXPR_ESYNTAX;
    OpStack ops;
    ExprItem spare;
    Compiler c;
    c.osym = ops.sym;
    c.oprio = ops.prio;
    c.spare = &spare;
    c.src = c.p = src;
    c.stop = src + len;
    c.prog = c.out = list->digits;
    c.end = list->digits + EXPR_PROGSIZE - 1;
    c.list = list;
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
