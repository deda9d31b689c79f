// expr_fuzz.cpp -- the expression compiler and evaluator on arbitrary text, with every
// built-in command and variable registered as at start-up.
#include <cstdint>
#include <cstring>

#include "expr/onp.h"
#include "fuzz/program_boot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Scratch();
    std::freopen("/dev/null", "w", stdout);
    if (!fuzz::BootProgram()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace grapher;
    fuzz::InScratch in_scratch;
    if (size > 1024) return -1;
    char text[1025];
    std::memcpy(text, data, size);
    text[size] = 0;

    ExprProgram prog;
    const int st = Expr_ONP(prog, text);
    if (st < -5 || st > 1) std::abort();  // the status is always one of the known codes
    if (st == 1 && std::memchr(prog, 0, sizeof prog) == nullptr) std::abort();
    char msg[EXPR_MSGSIZE];
    Expr_CheckErr(msg);

    fuzz::in_tool = true;
    try {
        Expr_Comp(text);
    } catch (const fuzz::ToolExit &) {
        if (!fuzz::BootProgram()) std::abort();
    }
    fuzz::in_tool = false;
    if (Expr_CheckErr(msg) != 1 && std::memchr(msg, 0, sizeof msg) == nullptr) std::abort();
    fuzz::ClearScratch();
    return 0;
}
