// library_doc_test.cpp -- the user's manual and the manual page against the name table: every
// name an expression can use once the program is up (the library's rows, the console's, the
// built-in commands) is written in docs/manual.md and docs/man/grapher.1, so a name added to a
// table cannot go out undocumented.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "expr/expr.h"
#include "expr/stdlib.h"
#include "pc/machine.h"
#include "ui/console.h"
#include "tests/text_fixture.h"

using namespace grapher;

namespace {

std::string ReadFile(const std::string &path) { return testsupport::ReadText(path); }

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The manual sets a name in backticks, alone (`pi`) or with its arguments (`shw(w)`).
bool InManual(const std::string &md, const std::string &name) {
    return md.find("`" + name + "`") != std::string::npos ||
           md.find("`" + name + "(") != std::string::npos;
}

// The page writes it as a word of its own: sin but not the sin of asin.
bool InPage(const std::string &roff, const std::string &name) {
    for (std::size_t at = roff.find(name); at != std::string::npos; at = roff.find(name, at + 1)) {
        const bool before = at == 0 || !IsNameChar(roff[at - 1]);
        const std::size_t end = at + name.size();
        if (before && (end == roff.size() || !IsNameChar(roff[end]))) return true;
    }
    return false;
}

// Every name with an entry below node, spelled from the trie's character indexes.
void Names(const FVNode *node, std::string *prefix, std::vector<std::string> *out) {
    if (!node) return;
    if (node->entry && !prefix->empty()) out->push_back(*prefix);
    for (int i = 0; i < FV_NCHILD; ++i) {
        if (!node->child[i]) continue;
        const char c = i < 26 ? static_cast<char>('a' + i)
                       : i < 36 ? static_cast<char>('0' + i - 26)
                                : '_';
        prefix->push_back(c);
        Names(node->child[i], prefix, out);
        prefix->pop_back();
    }
}

word Stub(const word *) { return 0; }

// The names as start-up registers them: the library with the modules, the commands, and the
// console's own table.
const std::vector<std::string> &ProgramNames() {
    static const std::vector<std::string> names = [] {
        static FVEntry exitEntry = {Stub, 1, 0, 0.0f, 0};
        vpc::Reset();
        EXPECT_EQ(Main_InitMemory(), 1);
        EXPECT_EQ(Main_InitModules(), 1);
        Main_RegisterCommands(&exitEntry);
        EXPECT_EQ(Expr_IncludeLib(con_lib, con_lib_nrows), con_lib_nrows);
        std::vector<std::string> v;
        std::string prefix;
        Names(expr_fv, &prefix, &v);
        return v;
    }();
    return names;
}

TEST(LibraryDoc, EveryNameIsInTheManualAndThePage) {
    const std::string md = ReadFile(GRAPHER_SOURCE_DIR "/docs/manual.md");
    const std::string roff = ReadFile(GRAPHER_SOURCE_DIR "/docs/man/grapher.1");
    ASSERT_FALSE(md.empty());
    ASSERT_FALSE(roff.empty());
    const std::vector<std::string> &names = ProgramNames();
    // The library, the console's rows and the commands: far more than a broken walk finds.
    EXPECT_GE(names.size(), static_cast<std::size_t>(stdf_nrows + con_lib_nrows + 8));
    for (const std::string &n : names) {
        EXPECT_TRUE(InManual(md, n)) << "docs/manual.md does not name `" << n << "`";
        EXPECT_TRUE(InPage(roff, n)) << "docs/man/grapher.1 does not name " << n;
    }
}

// The look-ups must be able to say no, or the test above proves nothing.
TEST(LibraryDoc, TheLookupsRefuseWhatIsNotThere) {
    const std::string md = "| `sin`, `cos` | a | ... | `shw(10)` |";
    EXPECT_TRUE(InManual(md, "sin"));
    EXPECT_TRUE(InManual(md, "shw"));
    EXPECT_FALSE(InManual(md, "si"));
    EXPECT_FALSE(InManual(md, "sinh"));
    const std::string roff = ".BR asin \", \" cos_x\nhypot(a,b)";
    EXPECT_TRUE(InPage(roff, "asin"));
    EXPECT_TRUE(InPage(roff, "hypot"));
    EXPECT_FALSE(InPage(roff, "sin"));
    EXPECT_FALSE(InPage(roff, "cos"));
}

}  // namespace
