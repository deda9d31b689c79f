// eval.h -- the evaluator: compiles a text and runs its program on a stack of 32-bit
// floats, calling operators, commands and functions through the call gate.
#pragma once

namespace grapher {

enum {
    EXPR_VALSTACK = 128,  // values pending on one evaluation's stack
    EXPR_STRBUF = 512     // quoted string arguments of the call being evaluated
};

// The quoted string arguments of the call being evaluated, each zero-terminated, written
// from the start for every call.  The last byte is always zero, so any string pointer into
// it stays terminated even after a nested call has overwritten part of it; a string that
// does not fit is cut.
extern char expr_strbuf[EXPR_STRBUF];
// expr_strbuf empty and nothing kept, as at program start.
void Eval_ResetState();

// Evaluates text: its value, or 0 when it fails.  An empty text or one longer than 256
// characters gives 0 and leaves expr_error as it was; otherwise expr_error holds the
// status of the last compilation made during the evaluation, -2 for a missing registry
// variable, -5 for a value-stack overflow or a call whose text and number arguments do not
// match its entry.  Re-entrant; allocates nothing.
//
// Every value, status and effect is that of compiling the text and each argument at its
// call, but what a compilation found is kept, in fixed storage, keyed by the exact text:
// the items of its program, the entries of the name table it relied on, and its
// arguments' own compilations.  It is used only under the name table's generation and the
// operator table it was made under, while those entries still say what they said; names
// are looked up again when the table changes during an evaluation.  Failures are not kept,
// nor what does not fit.
float Expr_Comp(const char *text);

}  // namespace grapher
