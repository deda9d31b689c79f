// tool_harness.h -- runs a tool's main in this process on files made from one input: a clean
// scratch directory, typed input on standard input, output to nowhere, exit() caught.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "fuzz/fuzz_common.h"

namespace fuzz {

inline void ToolInit() {
    Scratch();
    std::freopen("/dev/null", "w", stdout);
}

// Returns the tool's status: main's result, or the argument of its exit().
inline int RunTool(const std::string &typed, const std::function<int()> &body) {
    if (!WriteFile("typed.txt", typed)) std::abort();
    if (!std::freopen("typed.txt", "rb", stdin)) std::abort();
    int status;
    in_tool = true;
    try {
        status = body();
    } catch (const ToolExit &e) {
        status = e.status;
    }
    in_tool = false;
    std::fflush(stdout);
    std::remove("typed.txt");
    return status;
}

}  // namespace fuzz
