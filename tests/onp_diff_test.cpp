// onp_diff_test.cpp -- the expression compiler beside its previous implementation, kept here
// as the oracle: many generated and hostile texts must give the same status and the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "expr_fixture.h"

using namespace grapher;

namespace previous {

// ---- the previous implementation of Expr_ONP, unchanged but for its name -----------------
// Only this test uses it: it is the reference the restructured compiler must match byte for
// byte, including the partial program it leaves behind when it fails.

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

}  // namespace previous

namespace {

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

// Both compilers into buffers filled alike, with room behind them: the status, the program
// and whatever a failed compilation leaves must be the same, and nothing written past the
// program buffer.  With len >= 0 the new one compiles the first len bytes of a longer text
// (the byte after them is not a terminator) and the oracle a zero-terminated copy of them.
void ExpectSame(const std::string &text, int len = -1) {
    const std::string src = len < 0 ? text : text.substr(0, static_cast<std::size_t>(len));
    std::vector<char> want(EXPR_PROGSIZE + 32, '\x5A'), got(EXPR_PROGSIZE + 32, '\x5A');
    const int swant = previous::PreviousExprONP(want.data(), src.c_str());
    const int sgot = len < 0 ? Expr_ONP(got.data(), text.c_str()) : Expr_ONPn(got.data(), text.data(), len);
    std::size_t diff = 0;
    while (diff < want.size() && want[diff] == got[diff]) ++diff;
    EXPECT_TRUE(sgot == swant && diff == want.size())
        << "source \"" << Escaped(src) << "\" (" << src.size() << " bytes" << (len < 0 ? "" : ", a span")
        << "): status " << sgot << ", previously " << swant << "; first differing byte "
        << (diff == want.size() ? std::string("none") : std::to_string(diff));
    for (std::size_t k = EXPR_PROGSIZE; k < got.size(); ++k) ASSERT_EQ(got[k], '\x5A') << Escaped(src);
}

// Pieces that reach every rule: names of every kind (value, command, functions of one and two
// arguments, unregistered, registry references, glued to '$'), numbers, every operator, the
// characters that are refused, quotes, commas, blanks, parentheses and bytes above 0x7F.
const char *const kPieces[] = {
    "sin", "SIN", "Sin", "hypot", "HyPot", "x", "X", "pi", "w", "exit", "nosuch", "abs", "cos",
    "$a", "$", "a", "_", "_x", "2", "3.5", ".", "0", "12", "1.5.2", "(", "(", ")", ")", ",",
    "\"", "\"a,)b\"", "\"q\"", " ", " ", "  ", "+", "-", "-", "*", "/", "^", "!", "%", "#",
    "\t", "\xE9", "\xFF", "=", "y", "e9", "sin(", "hypot(", "x(", "(1)", "--", "!!",
};

std::string RandomText(std::mt19937 &rng) {
    std::uniform_int_distribution<int> pieces(0, static_cast<int>(sizeof kPieces / sizeof *kPieces) - 1);
    std::uniform_int_distribution<int> count(0, 40), byte(1, 255), pick(0, 15);
    std::string s;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
        if (pick(rng) == 0) s += static_cast<char>(byte(rng));  // any byte but the terminator
        else s += kPieces[pieces(rng)];
    }
    return s;
}

TEST_F(OnpDiffTest, GeneratedTextsCompileAsBefore) {
    std::mt19937 rng(20261223);
    for (int k = 0; k < 40000; ++k) {
        ExpectSame(RandomText(rng));
        if (HasFailure()) return;  // one mismatch says enough; thousands would drown it
    }
}

TEST_F(OnpDiffTest, SpansCompileAsTheirTerminatedCopies) {
    std::mt19937 rng(7);
    for (int k = 0; k < 10000; ++k) {
        std::string t = RandomText(rng) + "1(\"," + RandomText(rng);
        // A zero byte inside the span ends the text, as it ends a terminated one.
        if (k % 10 == 0 && !t.empty()) t[static_cast<std::size_t>(k) % t.size()] = 0;
        std::uniform_int_distribution<int> len(0, static_cast<int>(t.size()));
        ExpectSame(t, len(rng));
        if (HasFailure()) return;
    }
    // The 256-character rule holds for a span as for a terminated text.
    std::string big(300, '1');
    for (int len : {0, 1, 255, 256, 257, 300}) ExpectSame(big, len);
}

// Piles that fill the operator stack and the program buffer, texts at the length limit and
// unfinished constructs at its edge.
TEST_F(OnpDiffTest, HostileTextsCompileAsBefore) {
    std::vector<std::string> texts;
    for (int n = 120; n <= 136; ++n) {
        texts.push_back(std::string(static_cast<std::size_t>(n), '-') + "1");
        texts.push_back(std::string(static_cast<std::size_t>(n), '!') + "1");
        texts.push_back(std::string(static_cast<std::size_t>(n), '(') + "1" + std::string(static_cast<std::size_t>(n), ')'));
        texts.push_back(std::string(static_cast<std::size_t>(n / 2), '(') + std::string(static_cast<std::size_t>(n - n / 2), '-') + "1");
    }
    for (const char *unit : {"x(", "(1)", "sin(", "-1", "2x", "1+", "$a", "\"", "x ", "hypot(1,", "!"}) {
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
    for (const std::string &t : texts) ExpectSame(t);
    EXPECT_EQ(Expr_ONP(nullptr, "1"), previous::PreviousExprONP(nullptr, "1"));
    char a[EXPR_PROGSIZE] = "keep", b[EXPR_PROGSIZE] = "keep";
    EXPECT_EQ(Expr_ONP(a, nullptr), previous::PreviousExprONP(b, nullptr));
    EXPECT_TRUE(testbuf::SameBytes(a, b, sizeof a));
    EXPECT_EQ(Expr_ONPn(a, "1+2", -1), EXPR_ESYNTAX);
}

// A listed compilation compiles each call's arguments where they stand instead of copying
// them: it must give exactly the status of the plain compilation, and a complete listing
// that ends with the program's end.
void ExpectListedAlike(const std::string &text) {
    static ExprItem items[4 * EXPR_MAXSRC];
    static ExprFound found[EXPR_MAXFOUND];
    static ExprListing l;
    l.items = items;
    l.cap = static_cast<int>(sizeof items / sizeof *items);
    l.found = found;
    std::vector<char> prog(EXPR_PROGSIZE);
    const int want = previous::PreviousExprONP(prog.data(), text.c_str());
    const int got =
        Expr_ONPl(text.data(), static_cast<int>(strnlen(text.c_str(), EXPR_MAXSRC + 1)), &l);
    EXPECT_EQ(got, want) << "source \"" << Escaped(text) << "\"";
    if (got == EXPR_OK) {
        EXPECT_LE(l.nitems, l.cap) << Escaped(text);
        EXPECT_LE(l.nfound, EXPR_MAXFOUND) << Escaped(text);
        ASSERT_GT(l.nitems, 0) << Escaped(text);
        EXPECT_EQ(items[l.nitems - 1].kind, EI_END) << Escaped(text);
    }
}

TEST_F(OnpDiffTest, ListedCompilationsGiveTheStatusOfPlainOnes) {
    std::mt19937 rng(20261223);
    for (int k = 0; k < 40000; ++k) {
        ExpectListedAlike(RandomText(rng));
        if (HasFailure()) return;
    }
    // Calls inside calls, in every place an argument may end or go wrong.
    static const char *const kArgs[] = {
        "1",  "x",      "$a",        "sin(x)", "hypot(1,2)", "(1,2)",   "()",  "\"q,)\"", "",
        " ",  "1\"a\"", "\"a\"1",    "nosuch", "sin",        "exit(1)", "-",   "!",       "(1",
        "1)", "sin x",  "hypot(,1)", "w",      "x$a",        "\"",      "2 3", "1.5.2"};
    for (const char *f : {"sin(", "hypot(", "sin (", "hypot ( ", "exit("})
        for (const char *a : kArgs)
            for (const char *b : kArgs) {
                ExpectListedAlike(std::string(f) + a + ")");
                ExpectListedAlike(std::string(f) + a + "," + b + ")");
                ExpectListedAlike(std::string(f) + a + "," + b + "," + a + ")");
                ExpectListedAlike(std::string(f) + a + "," + b);
                ExpectListedAlike("2" + std::string(f) + "sin(" + a + ")," + b + ")x");
                if (HasFailure()) return;
            }
    // Piles at the length limit that write the longest programs, and that fill the operator
    // stack.
    for (const char *u : {"-", "!", "x(", "2(", "-x", "(", "2x", "a$", "-(", "-1a$", "sin(", "hypot(1,"})
        for (std::size_t len : {120, 127, 128, 129, 130, 255, 256}) {
            std::string s;
            while (s.size() < len) s += u;
            s.resize(len);
            ExpectListedAlike(s);
            ExpectListedAlike(s + "1)");
        }
    for (int n = 1; n <= 90; ++n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "sin(";
        s += "x";
        for (int i = 0; i < n; ++i) s += ")";
        ExpectListedAlike(s);
        ExpectListedAlike(s.substr(0, s.size() - 1));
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
