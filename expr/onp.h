// onp.h -- the infix-to-reverse-Polish compiler of the expression engine and its status
// messages.
//
// The language it accepts, in texts of at most EXPR_MAXSRC characters (outside double
// quotes, letters are taken as upper case):
//
//   operators   infix  + -  (10)   * / %  (20)   ^  (30), from expr_operands; every one,
//                      '^' too, groups from the left: 2^3^2 is (2^3)^2
//               postfix !  (90), the factorial: 3! ; where an operand is expected it is
//                      taken too, and its operand comes after it (!3 is 3!)
//               unary minus (255, the tightest): where an operand is expected a '-' is
//                      compiled as 0 - operand, so -2^2 is (-2)^2 and --2 is 2; no other
//                      operator may stand there (+2 and 1-+1 are syntax errors)
//   numbers     digits and '.', copied as they stand (1.5.2 is the evaluator's business)
//   names       a letter or '_' then letters, digits and '_': a value, a command (used
//               bare: w) or a function, which must be followed, perhaps after blanks, by
//               '(' and exactly its number of arguments separated by ','
//   $name       a registry variable: copied without a look-up; a name directly followed by
//               '$' (a$b) is copied without one too, and the two are multiplied
//   implicit    a product with the priority of the '*' row that pops only what binds
//   product     tighter, so 6/2x is 6/(2x): after a number before a name or '(' (2x,
//               2(3)), after ')' or a call before a number, name or '(' ((1)(2), sin(x)2),
//               after a value, command or $name directly before '(' (x(2)), and after a
//               name ended by a blank before any operand (x 2, x pi, x (2))
//   blanks      end names; otherwise ignored outside calls: 2 3 is 23
//   calls       the argument texts are not compiled here: they are copied upper-cased
//               (nested parentheses and calls included) and compiled by the evaluator when
//               it reaches the call; a quoted text is allowed only there, is copied as it
//               stands and counts as an argument; ',' and ')' inside it end nothing
//
// Everything else is refused: a byte that is none of the above outside a call's argument
// list is -1, a name not registered is -2, a surplus argument -3, a missing one -4, any
// other malformation -5, and so is a text longer than EXPR_MAXSRC or one that would pile up
// more than EXPR_OPSTACK pending operators and parentheses.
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
// The same for the first len bytes of src, which need no terminator (a zero byte among them
// ends the text there): what the evaluator uses on an argument inside its program.  A len
// below 0 or above EXPR_MAXSRC is -5.
int Expr_ONPn(char *prog, const char *src, int len);

// Returns expr_error; when it is not 1 and msg is not null, writes its message there
// (EXPR_MSGSIZE bytes are always enough).
int Expr_CheckErr(char *msg);

}  // namespace grapher
