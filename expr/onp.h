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

struct FVEntry;

enum {
    EXPR_MAXSRC = 256,                     // longest text the evaluator compiles
    EXPR_PROGSIZE = 3 * EXPR_MAXSRC + 16,  // program buffer: room for any accepted source
    EXPR_OPSTACK = 128,                    // pending operators and parentheses
    EXPR_MSGSIZE = 28                      // longest message of Expr_CheckErr, with its zero
};

// Status codes of a compilation, kept in expr_error.
enum {
    EXPR_OK = 1,
    EXPR_EOPERAND = -1,  // "Invalid operand"
    EXPR_ENAME = -2,     // "Undefined name"
    EXPR_EMANY = -3,     // "Too many params in function"
    EXPR_EFEW = -4,      // "Too few params in function"
    EXPR_ESYNTAX = -5    // "Syntax error"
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

// An entry of the name table that a compilation found and relied on, with the argument
// count it counted on: the function's nargs for a call, 0 for a value, a command or a name
// that is only multiplied.  The program stays what it is while every entry still says so.
struct ExprFound {
    const FVEntry *entry;
    int nargs;
};
// A name and what ends it take two characters at least.
enum { EXPR_MAXFOUND = EXPR_MAXSRC / 2 + 1 };

// One item of a compiled program as the evaluator reads it, in program order.  at and len
// place its text in the text the items were made from: a listed compilation's source, or a
// program read by the evaluator.
enum ExprItemKind : std::uint8_t {
    EI_END,   // the end of the program
    EI_STOP,  // a byte that is no operator: the evaluation ends with 0 there
    EI_NUM,   // a number: its digits (a listing places them in its digits buffer)
    EI_REG,   // a registry variable: its name, after the '$'
    EI_NAME,  // a name of the table, with u.e as found when it was listed (null: none)
    EI_OP,    // an operator, its row in aux
    // The arguments of a call follow its EI_NAME (flag EIF_LIST), in order:
    EI_BROKEN,  // the program ends inside the list
    EI_STR,     // a quoted text: its characters
    EI_ARG,     // an argument to compile and evaluate at the call: its text
    EI_ANUM,    // an argument that is a number alone: its digits, as EI_NUM
    EI_AREG,    // an argument that is a registry variable alone: its name, after the '$'
    EI_ANAME,   // an argument that is a value or a command alone: its text, u.e its entry
    EI_ASUB     // an argument compiled already: its text; its own items follow (u.s.sub
                // of them), and the entries they rely on are u.s.found on, aux of them
};

enum {
    EIF_LIST = 1,  // EI_NAME: a '(' follows the blank that ends the name
    EIF_LAST = 2,  // an argument that the call's ')' ends
    EIF_OPEN = 4,  // EI_STR: no closing quote (the call fails after the text goes in)
    EIF_NOEND = 8  // EI_STR: no ',' or ')' after it (the call fails after the text goes in)
};

struct ExprItem {
    std::uint8_t kind, flags;
    std::uint16_t at, len;
    std::uint16_t aux;
    union {
        float num;
        const FVEntry *e;
        struct {
            std::uint32_t sub, found;
        } s;
    } u;
};

// What a listed compilation fills: every entry it and its arguments' compilations found, in
// order (room for EXPR_MAXFOUND rows), its items (room for cap), and the digits of its
// numbers.  A count above its room says the listing is incomplete.
struct ExprListing {
    ExprFound *found;
    int nfound;
    ExprItem *items;
    int cap, nitems;
    char digits[EXPR_PROGSIZE];
};

// Compiles src as Expr_ONPn does, with the same status, listing what the evaluator needs to
// run it: the items of its program, and for each argument of its calls that compiles by
// itself the items of that compilation (an argument that does not is listed as EI_ARG).
// The arguments are compiled where they stand, so the program's text is not written.
int Expr_ONPl(const char *src, int len, ExprListing *list);

// Returns expr_error; when it is not 1 and msg is not null, writes its message there
// (EXPR_MSGSIZE bytes are always enough).
int Expr_CheckErr(char *msg);

}  // namespace grapher
