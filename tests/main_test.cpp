// main_test.cpp -- start-up run in a child process on machines it cannot start on: what it
// says on its way out tells the user which of its resources was missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/main.h"
#include "pc/machine.h"

namespace {

// Runs the program's main in the given directory on the given machine; it must end early.
[[noreturn]] void StartIn(const std::string &dir, const vpc::Config &cfg) {
    if (chdir(dir.c_str()) != 0) std::_Exit(99);
    vpc::Reset(cfg);
    std::exit(grapher::main());
}

TEST(MainDeathTest, EachFailedResourceIsNamedForWhatItIs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vpc::Config noMemory;
    noMemory.refuseRegion = true;
    // The archive beside it is fine: the memory is what is missing.
    EXPECT_EXIT(StartIn(GRAPHER_RUN_DIR, noMemory), ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("grapher: cannot get the program's memory (3 MiB for its two heaps)\n")));
    // With its memory, a directory without c.cf is the archive's trouble.
    char tmpl[] = "/tmp/grapher-main-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    EXPECT_EXIT(StartIn(tmpl, vpc::Config()), ::testing::ExitedWithCode(1),
                ::testing::Eq(std::string("grapher: ./c.cf: cannot open the resource archive (missing or broken)\n")));
    rmdir(tmpl);
}

}  // namespace
