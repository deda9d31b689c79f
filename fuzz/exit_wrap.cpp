// exit_wrap.cpp -- every target links with --wrap=exit: while the code under test runs, its
// exit() becomes an exception that ends only the current input; otherwise exit is exit.
#include <cstdio>

#include "fuzz/fuzz_common.h"

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (fuzz::in_tool) {
        fuzz::in_tool = false;
        throw fuzz::ToolExit{status};
    }
    __real_exit(status);
}
