// keynames_doc_test.cpp -- the key names of scripts against what tells them: every key the
// key table names (beyond the single printable characters, which every text covers at once)
// is in --help, in docs/manual.md and in docs/man/grapher.1, alone or inside a numbered range
// such as f1-f12, so a key added to the table cannot go out unnamed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/keytable.h"
#include "host/options.h"
#include "tests/text_fixture.h"

namespace {

std::string ReadFile(const std::string &path) { return testsupport::ReadText(path); }

// What separates two names in any of the three texts.
bool Apart(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '`' || c == '"' || c == '(';
}

// The text as its reader sees the names: the page's "\-" is a '-', its "\(en" a dash.
std::string Plain(std::string s) {
    for (std::size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
    for (std::size_t at; (at = s.find("\\(en")) != std::string::npos;) s.replace(at, 4, "-");
    return s;
}

// name stands alone in text, or is PREFIXn inside a range PREFIXa-PREFIXb written there
// ("f1-f24", "`f1`-`f12`", "f1 - f12").
bool Names(const std::string &text, const std::string &name) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at == 0 || Apart(text[at - 1])) && (end == text.size() || Apart(text[end])))
            return true;
    }
    std::smatch m;
    if (!std::regex_match(name, m, std::regex("([a-z]+)([0-9]+)"))) return false;
    const std::string prefix = m[1];
    const int n = std::stoi(m[2]);
    const std::regex range(prefix + "([0-9]+)`? *- *`?" + prefix + "([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), range), e; it != e; ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position(0));
        if (at > 0 && !Apart(text[at - 1])) continue;
        if (std::stoi((*it)[1]) <= n && n <= std::stoi((*it)[2])) return true;
    }
    return false;
}

// Every name of the table longer than one character, once each.
std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (int u = 0; u < host::kUsageCount; ++u) {
        const std::string n = host::Key_NameForUsage(u);
        if (n.size() < 2) continue;
        bool seen = false;
        for (const std::string &k : names) seen = seen || k == n;
        if (!seen) names.push_back(n);
    }
    return names;
}

TEST(KeyNamesDoc, EveryKeyIsNamedInTheHelpTheManualAndThePage) {
    const std::string help = host::Host_HelpText();
    const std::string md = ReadFile(GRAPHER_SOURCE_DIR "/docs/manual.md");
    const std::string page = Plain(ReadFile(GRAPHER_SOURCE_DIR "/docs/man/grapher.1"));
    ASSERT_FALSE(md.empty());
    ASSERT_FALSE(page.empty());
    const std::vector<std::string> names = TableNames();
    // Far more than a broken walk of the table finds: the function keys alone are 24.
    EXPECT_GE(names.size(), 60u);
    for (const std::string &n : names) {
        EXPECT_TRUE(Names(help, n)) << "--help does not name " << n;
        EXPECT_TRUE(Names(md, n)) << "docs/manual.md does not name " << n;
        EXPECT_TRUE(Names(page, n)) << "docs/man/grapher.1 does not name " << n;
    }
}

// The look-up must be able to say no, or the test above proves nothing.
TEST(KeyNamesDoc, TheLookupRefusesWhatIsNotThere) {
    const std::string text = "`esc`, `f1`-`f12`, kp0-kp9 kp, kp. " + Plain(".BR f13 \\(en f24 ,");
    for (const char *n : {"esc", "f1", "f7", "f12", "f13", "f24", "kp0", "kp9", "kp,", "kp."})
        EXPECT_TRUE(Names(text, n)) << n;
    for (const char *n : {"es", "f25", "f0", "kp", "kp+", "p0", "enter"})
        EXPECT_FALSE(Names(text, n)) << n;
}

}  // namespace
