// expr.cpp -- the operator table and the name trie of the expression engine.
#include "expr/expr.h"

#include <cmath>
#include <cstring>

#include "expr/alphabet.h"
#include "expr/stdlib.h"
#include "sys/mem.h"

namespace grapher {

FVNode *expr_fv = nullptr;
std::uint32_t expr_fvgen = 0;

ExprOperator expr_operands[EXPR_NOPS] = {
    {'+', 2, 10, Op_Add}, {'-', 2, 10, Op_Sub}, {'*', 2, 20, Op_Mul}, {'/', 2, 20, Op_Div},
    {'^', 2, 30, Op_Pow}, {'!', 1, 90, Op_Sil}, {'%', 2, 20, Op_Mod},
};

static_assert(int(FV_NCHILD) == int(NAME_NCHARS) && int(FV_END) == int(NAME_END),
              "the trie is indexed by the alphabet of names");

int Expr_FVA2I(int ch) { return Name_Index(ch); }

static FVNode *NewNode() {
    FVNode *n = static_cast<FVNode *>(Mem_SAlloc(sizeof(FVNode)));
    if (n) std::memset(n, 0, sizeof *n);
    ++expr_fvgen;
    return n;
}

int InitExpr() {
    FVNode *root = NewNode();
    if (!root) return 0;
    expr_fv = root;
    ++expr_fvgen;
    Expr_IncludeLib(stdf, stdf_nrows);
    return 1;
}

int Expr_AddFV(const char *name, FVEntry *entry) {
    if (!name || !entry || !expr_fv) return 0;
    if (entry->nargs > FV_MAXARGS) return 0;
    // Check the whole name before touching the trie, so a bad name leaves no nodes.
    int len = 0;
    for (;; ++len) {
        int i = Expr_FVA2I(name[len]);
        if (i < 0) return 0;
        if (i == FV_END) break;
    }
    if (len == 0) return 0;
    FVNode *n = expr_fv;
    for (int k = 0; k < len; ++k) {
        int i = Expr_FVA2I(name[k]);
        if (!n->child[i]) {
            FVNode *c = NewNode();
            if (!c) return 0;
            n->child[i] = c;
        }
        n = n->child[i];
    }
    if (n->entry) return -1;
    n->entry = entry;
    ++expr_fvgen;
    return 1;
}

FVEntry *Expr_FindFVn(const char *s, int len) {
    FVNode *n = Name_Walk(expr_fv, s, len);
    return n ? n->entry : nullptr;
}

FVEntry *Expr_FindFV(const char *name) {
    FVNode *n = expr_fv;
    if (!n || !name) return nullptr;
    for (const char *p = name;; ++p) {
        int i = Expr_FVA2I(*p);
        if (i < 0) return nullptr;
        if (i == FV_END) return n->entry;
        n = n->child[i];
        if (!n) return nullptr;
    }
}

int Expr_IncludeLib(FVLibEntry *lib, int count) {
    if (!lib) return 0;
    int k = 0;
    for (; k < count; ++k)
        if (Expr_AddFV(lib[k].name, &lib[k].entry) == 0) break;
    return k;
}

// ---- operators --------------------------------------------------------------------------
// Computed in double and rounded to float once; the evaluator keeps only 32-bit values.

static inline double L(const word *a) { return W_ToFloat(a[1]); }
static inline double R(const word *a) { return W_ToFloat(a[0]); }
static inline word F(double v) { return W_Float(static_cast<float>(v)); }

word Op_Add(const word *a) { return F(L(a) + R(a)); }
word Op_Sub(const word *a) { return F(L(a) - R(a)); }
word Op_Mul(const word *a) { return F(L(a) * R(a)); }
word Op_Div(const word *a) { return F(L(a) / R(a)); }
word Op_Pow(const word *a) { return F(std::pow(L(a), R(a))); }
word Op_Mod(const word *a) { return F(std::fmod(L(a), R(a))); }

// The factorial wraps modulo 2^32 as the 32-bit loop did.  From 34 on the product holds at
// least 32 factors of two, so it is 0 and the loop can stop: a literal loop of up to 2^31
// steps would stall the plot for every sample.
word Op_Sil(const word *a) {
    std::int32_t n = TruncI32(W_ToFloat(a[0]));
    std::uint32_t r = 1;
    if (n >= 34) {
        r = 0;
    } else {
        for (std::int32_t i = 2; i <= n; ++i) r *= static_cast<std::uint32_t>(i);
    }
    return F(static_cast<double>(static_cast<std::int32_t>(r)));
}

// The generation is the one thing not given back: a table after the reset is a new table.
void Expr_ResetState() {
    expr_fv = nullptr;
    ++expr_fvgen;
}

}  // namespace grapher
