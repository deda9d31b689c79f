// expr_fixture.h -- the set-up shared by the expression engine's tests: the machine, the
// two heaps and the name tables, made once per process, plus the abscissa "x".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/main.h"
#include "expr/eval.h"
#include "expr/expr.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "pc/machine.h"
#include "sys/mem.h"

namespace exprtest {

// The plot's abscissa, as the program registers it: a value entry.
inline grapher::FVEntry x_entry = {nullptr, 0, 0, 0.0f, 0};

// The memory manager can be brought up once per process, so every test shares one engine.
inline void Boot() {
    static bool done = false;
    if (done) return;
    done = true;
    vpc::Reset();
    ASSERT_EQ(grapher::Main_InitMemory(), 1);
    ASSERT_EQ(grapher::InitExpr(), 1);
    ASSERT_EQ(grapher::InitVR(), 1);
    ASSERT_EQ(grapher::Expr_AddFV("x", &x_entry), 1);
}

// Program texts in the tables write a blank as '~' so that runs of blanks can be counted.
inline std::string Blanks(const char *s) {
    std::string r(s);
    for (char &c : r)
        if (c == '~') c = ' ';
    return r;
}

}  // namespace exprtest
