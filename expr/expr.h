// expr.h -- the expression engine's symbol tables: the operator table and the name trie
// that maps function, command and value names to the entries their owners registered.
#pragma once

#include <cstdint>

#include "sys/num.h"
#include "sys/stub32.h"

namespace grapher {

// What a name stands for.  fn null: a value entry (value is read at evaluation time, so
// the owner may change it between evaluations).  fn set, nargs 0: a command, called by its
// bare name.  fn set, nargs >= 1: a function that must be given exactly nargs arguments.
//
// flags and tmask are the argument-kind words, made of the FV_ bits below: flags says
// which of the result and the arguments are floats, tmask which arguments are texts.  The
// evaluator refuses a call that gives a number where tmask asks for a text or a text where
// it asks for a number, so a function never dereferences a number.
struct FVEntry {
    ProcFn fn;
    std::uint8_t nargs;
    std::uint32_t flags;
    float value;
    std::uint32_t tmask;
};

// The bits of the argument-kind words.  Bit 0 of flags is the result's kind; bit k
// (k = 1, 2, ...) of either word is argument k's.
enum : std::uint32_t {
    FV_FLOAT_RESULT = 1u << 0,  // flags: the result is a 32-bit float, not a signed integer
    FV_FLOAT_ARG1 = 1u << 1,    // flags: argument 1 travels as a float, not as an integer word
    FV_FLOAT_ARG2 = 1u << 2,
    FV_TEXT_ARG1 = 1u << 1,  // tmask: argument 1 is a text; its word is the string's address
    FV_TEXT_ARG2 = 1u << 2
};

// Argument k's bit, k = 1, 2, ..., in flags and in tmask alike.
constexpr std::uint32_t FV_ArgBit(int k) { return 1u << k; }

// One row of a library table: a name and its entry, stored in place.
struct FVLibEntry {
    const char *name;
    FVEntry entry;
};

enum {
    FV_NCHILD = 37,  // character indexes 0-36
    FV_END = 37,     // index of the terminating zero byte
    FV_MAXARGS = 31  // the call gate carries at most 31 words
};

// A node of the name trie: one child per character index, and the entry of the name that
// ends here.  Nodes live in the static heap and are never freed.
struct FVNode {
    FVNode *child[FV_NCHILD];
    FVEntry *entry;
};

// One row of the operator table.  The row index is the operator's code.
struct ExprOperator {
    char symbol;
    std::uint8_t nargs;
    std::uint8_t priority;
    ProcFn fn;
};

enum { EXPR_NOPS = 7 };

// Root of the name trie: every function, command and value name the engine knows.
extern FVNode *expr_fv;
// The name table's generation: it moves on at every change of the trie (a registration, a
// node made, InitExpr, the reset) and never comes back, so what the evaluator keeps about
// a text under one table is never taken for another's.
extern std::uint32_t expr_fvgen;
// The operator table, one row per operator code: + - * / ^ ! % with their priorities.
extern ExprOperator expr_operands[EXPR_NOPS];

// No name table, as at program start (the operator table is never written).  The nodes
// are the static heap's to forget; the generation moves on.
void Expr_ResetState();

// Allocates the root node and registers the standard library.  0 when the static heap
// cannot give the root.  A later call starts a fresh, empty-but-for-the-library table.
int InitExpr();

// Character index of a name character: letters (case folded) 0-25, digits 26-35, '_' 36,
// the zero byte 37, anything else (bytes 0x80-0xFF included) -1.
int Expr_FVA2I(int ch);

// 1 registered; 0 empty or invalid name, nargs above 31, no table or out of static heap;
// -1 the name is taken (the earlier entry stays).
int Expr_AddFV(const char *name, FVEntry *entry);
// The entry registered under name, or null.
FVEntry *Expr_FindFV(const char *name);
// The same for the first len bytes of s (no terminator needed): what the compiler and the
// evaluator use on names inside a longer text.
FVEntry *Expr_FindFVn(const char *s, int len);
// Registers count rows in order; a taken name is skipped, the first row refused with 0
// stops the walk.  Returns the number of rows passed before stopping.
int Expr_IncludeLib(FVLibEntry *lib, int count);
// The compiler and the evaluator look up every operator of every text they read, so the
// symbols are a table, in the order of expr_operands.
struct ExprOpTable {
    signed char op[256];
};

constexpr ExprOpTable MakeExprOpTable() {
    ExprOpTable t{};
    for (int c = 0; c < 256; ++c) t.op[c] = -1;
    const char symbols[] = "+-*/^!%";
    for (int k = 0; k < EXPR_NOPS; ++k)
        t.op[static_cast<unsigned char>(symbols[k])] = static_cast<signed char>(k);
    return t;
}

inline constexpr ExprOpTable kExprOps = MakeExprOpTable();

// Index 0-6 of the operator whose symbol is ch, or -1.
inline int Expr_FindOp(int ch) { return kExprOps.op[static_cast<unsigned char>(ch)]; }

// The operator functions.  Two-operand ones get the right operand in word 0 and the left
// in word 1; all return a float word.
word Op_Add(const word *a);
word Op_Sub(const word *a);
word Op_Mul(const word *a);
word Op_Div(const word *a);
word Op_Pow(const word *a);
word Op_Sil(const word *a);
word Op_Mod(const word *a);

}  // namespace grapher
