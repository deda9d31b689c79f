// onp.h -- the infix-to-reverse-Polish compiler of the expression engine and its status
// messages.
#pragma once

#include <cstdint>

namespace grapher {

enum {
    EXPR_MAXSRC = 256,                   // longest text the evaluator compiles
    EXPR_PROGSIZE = 3 * EXPR_MAXSRC + 16, // program buffer: room for any accepted source
    EXPR_OPSTACK = 128,                  // pending operators and parentheses
    EXPR_MSGSIZE = 28                    // longest message of Expr_CheckErr, with its zero
};

// Status codes of a compilation, kept in expr_error.
enum {
    EXPR_OK = 1,
    EXPR_EOPERAND = -1,   // "Invalid operand"
    EXPR_ENAME = -2,      // "Undefined name"
    EXPR_EMANY = -3,      // "Too many params in function"
    EXPR_EFEW = -4,       // "Too few params in function"
    EXPR_ESYNTAX = -5     // "Syntax error"
};

// A compiled expression: a zero-terminated reverse-Polish text.
typedef char ExprProgram[EXPR_PROGSIZE];

// Status of the last compilation (or the evaluator's own -2 / -5); 1 at load.
extern std::int32_t expr_error;
// expr_error back at its program-start value, 1.
void ONP_ResetState();

// Compiles src into prog, which holds EXPR_PROGSIZE bytes.  Returns a status code; the
// program is complete only on 1.  A source longer than EXPR_MAXSRC, or one whose program
// or operator stack would not fit, is -5.  Does not touch expr_error.
int Expr_ONP(char *prog, const char *src);

// Returns expr_error; when it is not 1 and msg is not null, writes its message there
// (EXPR_MSGSIZE bytes are always enough).
int Expr_CheckErr(char *msg);

}  // namespace grapher
