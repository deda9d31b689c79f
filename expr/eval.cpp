// eval.cpp -- the evaluator: compiles a text, then runs its program on a value stack; a
// function's arguments are evaluated as texts of their own at every call.  What it learns
// about a text (its program's items with the entries the compiler found, and the items of
// its arguments' compilations) is kept in fixed storage, so that the next evaluation of the
// same text under the same tables runs the items instead of compiling it again.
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

// What a byte of a compiled program is to the evaluator: a name character is one the
// compiler writes into names (the alphabet's letters upper-cased, '_' and '$'; digits only
// continue a name), a number character a digit or '.'.
enum PKind : unsigned char { PK_OTHER, PK_NAME, PK_NUM };

struct ProgTable {
    unsigned char k[256];
};

constexpr ProgTable MakeProgTable() {
    ProgTable t{};
    for (int c = 0; c < 256; ++c) {
        const int i = Name_Index(c);
        unsigned char k = PK_OTHER;
        if ((Name_IsLetterIndex(i) && c == 'A' + i) || i == NAME_UNDERSCORE || c == '$')
            k = PK_NAME;
        else if (Name_IsDigitIndex(i) || c == '.')
            k = PK_NUM;
        t.k[c] = k;
    }
    return t;
}

constexpr ProgTable kProg = MakeProgTable();

inline unsigned PKindOf(char c) { return kProg.k[static_cast<unsigned char>(c)]; }

// Scans from p to the ',' or ')' at nesting 0 that ends an argument, over nested parentheses
// and quoted texts, whose ',' and ')' end nothing.  Returns where the scan ended, or null
// when the program ends first.
const char *ArgumentEnd(const char *p) {
    int nest = 0;
    bool q = false;
    for (;; ++p) {
        const unsigned c = static_cast<unsigned char>(*p);
        if (!c) return nullptr;
        if (q) {
            if (c == '"') q = false;
        } else if (c == '"') {
            q = true;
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

// ---- a program read as the evaluator always read it -----------------------------------
// Blanks end tokens, a token that no blank ends is dropped, every other byte is an
// operator.  What is not kept is run this way, each item read from the program when the
// run reaches it, so a name is looked up at that moment.

ExprItem MakeItem(ExprItemKind kind, const char *base, const char *at, std::size_t len) {
    ExprItem t{};
    t.kind = kind;
    t.at = static_cast<std::uint16_t>(at - base);
    t.len = static_cast<std::uint16_t>(len);
    return t;
}

static_assert(EXPR_PROGSIZE <= 0xFFFF, "item positions fit 16 bits");

// The item at *pp, where no token is open; *pp moves past it: after an EI_NAME with EIF_LIST
// to the first character of its argument list, else past the blank that ends it.
ExprItem ReadItem(const char *prog, const char **pp) {
    const char *p = *pp;
    for (;;) {
        while (*p == ' ') ++p;  // a blank that ends nothing
        const unsigned k = PKindOf(*p);
        if (k == PK_OTHER) {
            ExprItem t = MakeItem(EI_STOP, prog, p, 0);
            if (!*p) {
                t.kind = EI_END;
            } else {
                const int row = Expr_FindOp(static_cast<unsigned char>(*p));
                if (row >= 0) {
                    t.kind = EI_OP;
                    t.aux = static_cast<std::uint16_t>(row);
                    ++p;
                }
            }
            *pp = p;
            return t;
        }
        // A number or a name: digits and dots continue either, a name character turns a
        // number into a name that starts there.
        const char *ts = p;
        bool name = k == PK_NAME;
        for (++p;; ++p) {
            const unsigned c = PKindOf(*p);
            if (c == PK_OTHER) break;
            if (c == PK_NAME && !name) {
                ts = p;
                name = true;
            }
        }
        if (*p != ' ') continue;  // dropped: the operator or the end comes next
        const std::size_t len = static_cast<std::size_t>(p - ts);
        ++p;
        *pp = p;
        if (!name) {
            ExprItem t = MakeItem(EI_NUM, prog, ts, len);
            t.u.num = ParseNum(ts, static_cast<int>(len));
            return t;
        }
        if (*ts == '$') return MakeItem(EI_REG, prog, ts + 1, len - 1);
        ExprItem t = MakeItem(EI_NAME, prog, ts, len);
        t.u.e = Expr_FindFVn(ts, static_cast<int>(len));
        const char *q = p;
        while (*q == ' ') ++q;
        if (*q == '(') {
            t.flags = EIF_LIST;
            *pp = q + 1;
        }
        return t;
    }
}

// What a byte is to an argument list: one that ends or nests an argument (or the end of
// the program), or for the rest whether it may make a number alone (digits and '.') and
// whether it may continue a name (the alphabet of names).
enum { AM_NUM = 1, AM_NAME = 2, AM_MARK = 4 };

struct ArgTable {
    unsigned char m[256];
};

constexpr ArgTable MakeArgTable() {
    ArgTable t{};
    for (int c = 0; c < 256; ++c) {
        const int i = Name_Index(c);
        unsigned char m = 0;
        if (Name_IsDigitIndex(i) || c == '.') m |= AM_NUM;
        if (i >= 0 && i < NAME_END) m |= AM_NAME;
        if (c == 0 || c == '"' || c == '(' || c == ')' || c == ',') m = AM_MARK;
        t.m[c] = m;
    }
    return t;
}

constexpr ArgTable kArg = MakeArgTable();

// An argument text (not quoted) at at, len of base that compiles to one number, one
// registry variable or one value or command name has that item's meaning without a
// compilation: EI_ANUM, EI_AREG (its text then the name after the '$') or EI_ANAME.  all is
// what every byte of it after a leading '$' may be.  Any other stays EI_ARG.
void ArgKind(ExprItem *t, const char *base, unsigned all) {
    const char *s = base + t->at;
    const int n = t->len;
    if (n == 0 || n > EXPR_MAXSRC) return;
    if (*s == '$') {
        if (all & AM_NAME) {
            t->kind = EI_AREG;
            ++t->at;
            --t->len;
        }
    } else if (all & AM_NUM) {
        t->kind = EI_ANUM;
        t->u.num = ParseNum(s, n);
    } else if ((all & AM_NAME) && !Name_IsDigitIndex(Name_Index(*s))) {
        const FVEntry *e = Expr_FindFVn(s, n);
        if (e && !(e->fn && e->nargs >= 1)) {
            t->kind = EI_ANAME;
            t->u.e = e;
        }
    }
}

// The quoted argument whose opening quote is at q: its text, then the rest of the argument
// up to the ',' or ')' that ends it is dropped, its quotes and parentheses still counted as
// the compiler counted them.
ExprItem QuotedArg(const char *prog, const char *q, const char **pp) {
    const char *s = q + 1, *e = s;
    while (*e && *e != '"') ++e;
    ExprItem t = MakeItem(EI_STR, prog, s, static_cast<std::size_t>(e - s));
    if (!*e) {
        t.flags = EIF_OPEN;
        return t;
    }
    q = ArgumentEnd(e + 1);
    if (!q) {
        t.flags = EIF_NOEND;
        return t;
    }
    if (*q == ')') t.flags |= EIF_LAST;
    *pp = q + 1;
    return t;
}

// The argument at *pp, read as a call reads its list; *pp moves past the ',' or ')' that
// ends it.
ExprItem ReadArg(const char *prog, const char **pp) {
    const char *s = *pp;
    const char *p = *s == '$' ? s + 1 : s;
    unsigned all = AM_NUM | AM_NAME;
    int nest = 0;
    for (;; ++p) {
        const unsigned m = kArg.m[static_cast<unsigned char>(*p)];
        if (!(m & AM_MARK)) {
            all &= m;
            continue;
        }
        const char c = *p;
        if (!c) return MakeItem(EI_BROKEN, prog, s, 0);
        if ((c == ',' || c == ')') && nest == 0) break;
        all = 0;  // a mark inside the argument: no single number or name
        if (c == '"') {
            if (nest == 0) return QuotedArg(prog, p, pp);
            // A string inside a nested call: its text goes to that call.
            for (++p; *p != '"'; ++p)
                if (!*p) return MakeItem(EI_BROKEN, prog, s, 0);
        } else if (c == '(') {
            ++nest;
        } else if (c == ')') {
            --nest;
        }
    }
    ExprItem t = MakeItem(EI_ARG, prog, s, static_cast<std::size_t>(p - s));
    if (*p == ')') t.flags = EIF_LAST;
    *pp = p + 1;
    ArgKind(&t, prog, all);
    return t;
}

// ---- what is kept -----------------------------------------------------------------------
// Fixed storage: a table of slots found by the text's hash, the texts, their listed items
// (with, after each argument that compiles alone, the items of its own compilation), and
// the entries the compilations relied on.  Everything goes in one after the other and is
// dropped all at once, when the name table or the operator table has changed or the
// storage runs low, and only while no kept items are being run.  A text that does not fit
// is not kept.

enum {
    KEEP_SLOTS = 512,                   // a power of two; at most half of them in use
    KEEP_TEXT = 16384,                  // bytes of texts
    KEEP_ITEMS = 8192,                  // items
    KEEP_FOUND = 2048,                  // entries found by the compilations
    KEEP_SPARE_TEXT = 8 * EXPR_MAXSRC,  // room left for one evaluation and what it calls
    KEEP_SPARE_ITEMS = 2048,
    KEEP_SPARE_FOUND = 4 * EXPR_MAXFOUND
};

struct Slot {
    std::uint32_t epoch;  // in use while it equals the storage's epoch
    std::uint32_t hash;
    std::uint16_t len;  // of the text
    std::uint8_t dead;  // an entry it relied on has changed: never used again
    std::uint16_t nfound;
    std::uint32_t text, item, found;
};

struct Keep {
    std::uint32_t epoch;            // 0: nothing kept yet
    std::uint32_t gen;              // the name table's generation everything kept was listed under
    bool listable;                  // the operator table is one whose rows a listing knows
    int busy;                       // kept items being run: nothing may be dropped
    int slots, text, items, found;  // in use
    ExprOperator ops[EXPR_NOPS];    // the operator table everything kept was compiled with
    Slot slot[KEEP_SLOTS];
    char texts[KEEP_TEXT];
    ExprItem item[KEEP_ITEMS];
    ExprFound founds[KEEP_FOUND];
};

Keep keep;

// Dropped all at once: the slots of an older epoch are free.
void Drop() {
    if (++keep.epoch == 0) {  // after four thousand million drops the epochs come round
        std::memset(keep.slot, 0, sizeof keep.slot);
        keep.epoch = 1;
    }
    keep.gen = expr_fvgen;
    keep.slots = keep.text = keep.items = keep.found = 0;
    // A listing tells an operator by its symbol, as the evaluator reads the program: so
    // every row's symbol must be one of the operators' characters.
    keep.listable = true;
    std::memcpy(keep.ops, expr_operands, sizeof keep.ops);
    for (int k = 0; k < EXPR_NOPS; ++k)
        if (Expr_FindOp(static_cast<unsigned char>(expr_operands[k].symbol)) < 0)
            keep.listable = false;
}

// The rows as they were when everything kept was compiled (a row copied over another with
// different padding only drops what is kept, which is never wrong).
inline bool SameOperators() { return std::memcmp(keep.ops, expr_operands, sizeof keep.ops) == 0; }

// Before an evaluation that nothing else is running around.
void Refresh() {
    if (keep.epoch == 0 || keep.gen != expr_fvgen || keep.slots >= KEEP_SLOTS / 2 ||
        keep.text > KEEP_TEXT - KEEP_SPARE_TEXT || keep.items > KEEP_ITEMS - KEEP_SPARE_ITEMS ||
        keep.found > KEEP_FOUND - KEEP_SPARE_FOUND || !SameOperators())
        Drop();
}

// What is kept is read under the table it was kept under, or not at all.
inline bool Usable() { return keep.listable && keep.epoch != 0 && keep.gen == expr_fvgen; }

// Eight bytes at a time, then a finish that spreads every input bit over the low bits the
// slot is picked by.
std::uint32_t Hash(const char *s, std::size_t n) {
    const std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = k ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    // The last bytes: the last eight of the text again where it has eight, else two loads of
    // four that may overlap, else one by one.
    std::uint64_t w = 0;
    if (n >= 8) {
        if (i < n) std::memcpy(&w, s + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, s, 4);
        std::memcpy(&hi, s + n - 4, 4);
        w = lo | static_cast<std::uint64_t>(hi) << 32;
    } else {
        for (; i < n; ++i) w = (w << 8) | static_cast<unsigned char>(s[i]);
    }
    h ^= w;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// The slot of the text, or -1; *free is where it would go.
int Find(std::uint32_t h, const char *text, std::size_t n, int *free) {
    for (unsigned i = h;; ++i) {
        const Slot &s = keep.slot[i & (KEEP_SLOTS - 1)];
        if (s.epoch != keep.epoch) {
            *free = static_cast<int>(i & (KEEP_SLOTS - 1));
            return -1;
        }
        if (s.hash == h && s.len == n && !s.dead && std::memcmp(keep.texts + s.text, text, n) == 0)
            return static_cast<int>(i & (KEEP_SLOTS - 1));
    }
}

// Keeps the text with the items of its listed compilation.  Returns its slot, or -1 when it
// is not kept: *st is then the compilation's status, or 1 when only the room was missing
// (the caller then compiles the text again on its own).
int Store(std::uint32_t h, const char *text, std::size_t n, int free, int *st) {
    *st = EXPR_OK;
    if (keep.slots >= KEEP_SLOTS / 2 || KEEP_TEXT - keep.text < static_cast<int>(n) ||
        KEEP_FOUND - keep.found < EXPR_MAXFOUND)
        return -1;
    char *kept = keep.texts + keep.text;
    std::memcpy(kept, text, n);
    ExprListing l;
    l.found = keep.founds + keep.found;
    l.items = keep.item + keep.items;
    l.cap = KEEP_ITEMS - keep.items;
    *st = Expr_ONPl(kept, static_cast<int>(n), &l);
    if (*st != EXPR_OK) return -1;  // failures are not kept
    if (l.nitems > l.cap || l.nfound > EXPR_MAXFOUND) return -1;
    // The numbers' values, and the entries an argument relied on where they are kept.
    for (int i = 0; i < l.nitems; ++i) {
        ExprItem &it = l.items[i];
        if (it.kind == EI_NUM || it.kind == EI_ANUM) it.u.num = ParseNum(l.digits + it.at, it.len);
        if (it.kind == EI_ASUB) it.u.s.found += static_cast<std::uint32_t>(keep.found);
    }
    Slot &s = keep.slot[free];
    s.epoch = keep.epoch;
    s.hash = h;
    s.len = static_cast<std::uint16_t>(n);
    s.dead = 0;
    s.nfound = static_cast<std::uint16_t>(l.nfound);
    s.text = static_cast<std::uint32_t>(keep.text);
    s.item = static_cast<std::uint32_t>(keep.items);
    s.found = static_cast<std::uint32_t>(keep.found);
    keep.text += static_cast<int>(n);
    keep.items += l.nitems;
    keep.found += l.nfound;
    ++keep.slots;
    return free;
}

// Whether every entry a compilation relied on still says what it said.
bool FoundHold(const ExprFound *f, int n) {
    for (int i = 0; i < n; ++i) {
        const FVEntry *e = f[i].entry;
        if ((e->fn && e->nargs >= 1 ? e->nargs : 0) != f[i].nargs) return false;
    }
    return true;
}

// ---- running ----------------------------------------------------------------------------

float Evaluate(const char *text, std::size_t n);
bool FoundHold(const ExprFound *f, int n);

// Where a run takes its items from: kept items, or the program read as the run goes.  A
// kept item holds what was found under the table it was listed under; a read item what is
// found now.
struct KeptItems {
    const ExprItem *t;  // the next item
    const char *base;   // the kept text the items' spans are in

    const ExprItem *Next() { return t++; }
    const ExprItem *NextArg() {
        const ExprItem *a = t;
        t += 1 + (a->kind == EI_ASUB ? a->u.s.sub : 0);  // past its own items
        return a;
    }
    static bool Fresh() { return keep.gen == expr_fvgen; }
    void EndCall() {}
};

struct ReadItems {
    const char *base;  // the program
    const char *p;     // its next character
    ExprItem cur;      // the item just read

    const ExprItem *Next() {
        cur = ReadItem(base, &p);
        return &cur;
    }
    const ExprItem *NextArg() {
        cur = ReadArg(base, &p);
        return &cur;
    }
    static bool Fresh() { return true; }
    void EndCall() {
        if (*p == ' ') ++p;  // the blank the compiler always puts after a call
    }
};

template <class Src>
float Run(Src src);

// An entry's result bit is handed to the call gate as the kind of result it returns.
static_assert(int(FV_FLOAT_RESULT) == int(PRC_FLOAT),
              "the result bit is the call gate's float kind");

// The value of a command called with no argument words.
float CallCommand(const FVEntry *e) {
    const int isfloat = e->flags & FV_FLOAT_RESULT;
    const word r = Prc_ExecProc(e->fn, 0, isfloat);
    return isfloat ? W_ToFloat(r) : static_cast<float>(W_ToInt(r));
}

// The value of a number argument: what Expr_Comp of its text gives, with the same effect on
// expr_error.
template <class Src>
float ArgValue(const ExprItem *a, const Src &src) {
    const char *s = src.base + a->at;
    switch (a->kind) {
    case EI_ANUM: expr_error = EXPR_OK; return a->u.num;
    case EI_AREG: {
        expr_error = EXPR_OK;
        float f;
        if (VR_GetN(s, a->len, &f, VR_FLOAT)) return f;
        expr_error = EXPR_ENAME;
        return 0;
    }
    case EI_ANAME: {
        const FVEntry *e = a->u.e;
        if (!src.Fresh() || (e->fn && e->nargs >= 1)) break;
        expr_error = EXPR_OK;
        return e->fn ? CallCommand(e) : e->value;
    }
    case EI_ASUB: {
        if (!src.Fresh() || !FoundHold(keep.founds + a->u.s.found, a->aux)) break;
        expr_error = EXPR_OK;
        return Run(KeptItems{a + 1, src.base});
    }
    default: break;
    }
    return Evaluate(s, a->len);
}

// Calls the function e with the arguments that follow in src.  false when the evaluation
// must end with 0 (expr_error set where the cause is the evaluator's own).
template <class Src>
bool CallFunction(const FVEntry *e, Src &src, float *result) {
    const int nargs = e->nargs;
    word words[FV_MAXARGS];
    words[0] = words[1] = 0;
    int argn = 0;
    int sb = 0;  // every call's strings start at the beginning of expr_strbuf
    for (;;) {
        const ExprItem *a = src.NextArg();
        if (a->kind == EI_BROKEN) return false;
        const int sstart = sb;
        if (a->kind == EI_STR) {
            const int room = EXPR_STRBUF - 1 - sb;
            const int c = a->len < room ? a->len : room;
            std::memcpy(expr_strbuf + sb, src.base + a->at, static_cast<std::size_t>(c));
            sb += c;
            if (a->flags & EIF_OPEN) return false;
            expr_strbuf[sb] = 0;
            if (sb < EXPR_STRBUF - 1) ++sb;
            if (a->flags & EIF_NOEND) return false;
        }
        if (argn < nargs) {
            const bool wantText = e->tmask & FV_ArgBit(argn + 1);
            const bool isstr = a->kind == EI_STR;
            if (isstr != wantText) {
                expr_error = EXPR_ESYNTAX;
                return false;
            }
            if (isstr) {
                words[argn] = W_Text(expr_strbuf + sstart);
            } else {
                const float v = ArgValue(a, src);
                words[argn] = (e->flags & FV_ArgBit(argn + 1)) ? W_Float(v) : W_Int(TruncI32(v));
            }
        }
        ++argn;
        if (a->flags & EIF_LAST) break;
    }
    if (argn != nargs) {
        expr_error = EXPR_ESYNTAX;
        return false;
    }
    // The one or two words every table function takes, then any more, word by word.
    prc_parlist[0] = words[0];
    prc_parlist[1] = words[1];
    for (int i = 2; i < nargs; ++i) prc_parlist[i] = words[i];
    const int isfloat = e->flags & FV_FLOAT_RESULT;
    const word r = Prc_ExecProc(e->fn, nargs, isfloat);
    *result = isfloat ? W_ToFloat(r) : static_cast<float>(W_ToInt(r));
    src.EndCall();
    return true;
}

// Runs a program's items on a stack of their own: its value, or 0 when the evaluation fails.
// The source is the run's own, so that where it has got to stays in a register.
template <class Src>
float Run(Src src) {
    float vs[EXPR_VALSTACK];
    int sp = EXPR_VALSTACK;  // fills from the top down

#define EXPR_PUSH(v)                   \
    do {                               \
        if (sp == 0) {                 \
            expr_error = EXPR_ESYNTAX; \
            return 0;                  \
        }                              \
        vs[--sp] = (v);                \
    } while (0)

    for (;;) {
        const ExprItem *t = src.Next();
        switch (t->kind) {
        case EI_END: return sp < EXPR_VALSTACK ? vs[sp] : 0.0f;
        case EI_NUM: EXPR_PUSH(t->u.num); break;
        case EI_REG: {
            float f;
            if (!VR_GetN(src.base + t->at, t->len, &f, VR_FLOAT)) {
                expr_error = EXPR_ENAME;
                return 0;
            }
            EXPR_PUSH(f);
            break;
        }
        case EI_OP: {
            const ExprOperator &op = expr_operands[t->aux];
            const int na = op.nargs;
            if (EXPR_VALSTACK - sp < na) return 0;  // how a trailing operator (2+) ends
            prc_parlist[0] = W_Float(vs[sp++]);
            if (na == 2) prc_parlist[1] = W_Float(vs[sp++]);
            const word r = Prc_ExecProc(op.fn, na, PRC_FLOAT);
            vs[--sp] = W_ToFloat(r);
            break;
        }
        case EI_NAME: {
            // What was found when the items were listed, unless the table has changed
            // since: then the name is looked up again, as the program's reader would.
            const FVEntry *e = src.Fresh() ? t->u.e : Expr_FindFVn(src.base + t->at, t->len);
            if (!e) return 0;
            const bool list = t->flags & EIF_LIST;
            if (e->fn && e->nargs >= 1) {
                // A function name reached without its list (sin$a) has nothing to call with.
                float v;
                if (!list || !CallFunction(e, src, &v)) return 0;
                EXPR_PUSH(v);
                break;
            }
            EXPR_PUSH(e->fn ? CallCommand(e) : e->value);
            if (list) return 0;  // a '(' after a value or a command
            break;
        }
        default: return 0;  // EI_STOP
        }
    }
#undef EXPR_PUSH
}

// Compiles the text on its own and runs it as the program is read.
float RunUnkept(const char *text, std::size_t n) {
    char prog[EXPR_PROGSIZE];
    const int st = Expr_ONPn(prog, text, static_cast<int>(n));
    expr_error = st;
    if (st != EXPR_OK) return 0;
    return Run(ReadItems{prog, prog, ExprItem{}});
}

// Runs the kept text of slot k: its items as it compiled, while every entry the compilation
// relied on still says what it said.
float RunKept(int k) {
    Slot &s = keep.slot[k];
    if (!FoundHold(keep.founds + s.found, s.nfound)) {
        s.dead = 1;
        return RunUnkept(keep.texts + s.text, s.len);
    }
    expr_error = EXPR_OK;
    ++keep.busy;
    const float v = Run(KeptItems{keep.item + s.item, keep.texts + s.text});
    --keep.busy;
    return v;
}

// Expr_Comp on the first n bytes of text, which hold no zero byte: an empty text or one
// longer than EXPR_MAXSRC is 0 with expr_error left as it was.
float Evaluate(const char *text, std::size_t n) {
    if (n == 0 || n > EXPR_MAXSRC) return 0;
    if (keep.busy == 0) Refresh();
    if (Usable()) {
        const std::uint32_t h = Hash(text, n);
        int free;
        int k = Find(h, text, n, &free);
        if (k < 0) {
            int st;
            k = Store(h, text, n, free, &st);
            if (st != EXPR_OK) {
                expr_error = st;
                return 0;
            }
        }
        if (k >= 0) return RunKept(k);
    }
    return RunUnkept(text, n);
}

}  // namespace

float Expr_Comp(const char *text) {
    if (!text) return 0;
    return Evaluate(text, strnlen(text, EXPR_MAXSRC + 1));
}

void Eval_ResetState() {
    std::memset(expr_strbuf, 0, sizeof expr_strbuf);
    std::memset(&keep, 0, sizeof keep);
}

}  // namespace grapher
