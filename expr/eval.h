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
// expr_strbuf empty again, as at program start.
void Eval_ResetState();

// Evaluates text: its value, or 0 when it fails.  An empty text or one longer than 256
// characters gives 0 and leaves expr_error as it was; otherwise expr_error holds the
// status of the last compilation made during the evaluation, -2 for a missing registry
// variable, -5 for a value-stack overflow or a call whose text and number arguments do not
// match its entry.  Re-entrant; uses only fixed local buffers.
float Expr_Comp(const char *text);

}  // namespace grapher
