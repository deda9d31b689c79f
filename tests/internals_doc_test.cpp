// internals_doc_test.cpp -- the maintainer's map (docs/internals.md) against the tree: every
// file it names in backticks exists, and every function or variable name it puts in backticks
// is still spelled so in the code, so a rename that forgets the map fails here.  HACKING.md,
// the guide for whoever changes the code, is held to its paths: every file and folder it
// names and every script its commands start exists.
//
// What the map may put in backticks:
//  - a file or folder: a span with a '/' is a path from the source root (a trailing '/' is a
//    folder); a bare file name (one with an extension of kFileExts) must exist somewhere in
//    the tree;
//  - a name: an identifier, optionally qualified with "::" and followed by "()".  Each part
//    must be an identifier of the sources, or one of the '_'-separated pieces of one (the
//    glossary explains pieces such as wsk or edshf), or, ending in '_', the prefix of one
//    (the module prefixes);
//  - one of the few words of kNonCode, which are not code.
// Anything else in backticks fails, so the map cannot slip unchecked text past the test.
// Names are looked for in the code with its comments taken out: a name that survives only in
// a comment is gone.  Fenced code blocks of the map are not read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = GRAPHER_SOURCE_DIR;

// Words the map sets in backticks that are not names of the code.  Keep it short: a word
// that is a name belongs in the code.
const std::set<std::string> kNonCode = {
    "$name", "!",          // the expression language's registry reference and factorial
    "-h", "--help", "--version"  // the options every tool answers
};

// Folders whose C++ and CMake files make the set of known names.  tests/ is left out: a name
// kept alive only by a test is not a name of the program.
const char *const kCodeDirs[] = {"app", "expr", "gfx", "ui", "sys", "pc", "host", "common",
                                 "tools", "fuzz", "bench", "cmake"};

const char *const kFileExts[] = {".cpp", ".h", ".md", ".sh", ".cmake", ".txt",
                                 ".cfg", ".bmp", ".html", ".png", ".keys"};

std::string ReadFile(const fs::path &p) { return testsupport::ReadText(p.string()); }

bool EndsWith(const std::string &s, const std::string &t) {
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool IsIdStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// C and C++ text with its comments blanked out; string and character literals are kept, since
// the names the program registers ("shw", "dmem") live in them.
std::string WithoutCppComments(const std::string &t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            const std::size_t e = t.find("*/", i + 2);
            i = e == std::string::npos ? t.size() : e + 2;
            out += ' ';
        } else if (c == '"' || c == '\'') {
            out += c;
            for (++i; i < t.size() && t[i] != c && t[i] != '\n'; ++i) {
                if (t[i] == '\\' && i + 1 < t.size()) out += t[i++];
                out += t[i];
            }
            if (i < t.size()) out += t[i++];
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// CMake text without its line comments (a '#' inside a quoted argument is kept).
std::string WithoutCmakeComments(const std::string &t) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') quoted = !quoted;
        if (c == '#' && !quoted) {
            while (i < t.size() && t[i] != '\n') ++i;
            out += '\n';
            continue;
        }
        out += c;
    }
    return out;
}

void AddIdentifiers(const std::string &t, std::set<std::string> *ids) {
    for (std::size_t i = 0; i < t.size();) {
        if (IsIdStart(t[i]) && (i == 0 || !IsIdChar(t[i - 1]))) {
            std::size_t j = i;
            while (j < t.size() && IsIdChar(t[j])) ++j;
            ids->insert(t.substr(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
}

bool Skipped(const fs::path &p) {
    const std::string name = p.filename().string();
    return name == ".git" || name.rfind("build", 0) == 0;
}

// Every identifier of the code folders' C++ and CMake files, and of the root's CMakeLists.txt.
const std::set<std::string> &CodeIdentifiers() {
    static const std::set<std::string> ids = [] {
        std::set<std::string> s;
        for (const char *dir : kCodeDirs) {
            const fs::path d = kRoot / dir;
            if (!fs::is_directory(d)) continue;
            for (auto it = fs::recursive_directory_iterator(d); it != fs::recursive_directory_iterator(); ++it) {
                if (it->is_directory() && Skipped(it->path())) {
                    it.disable_recursion_pending();
                    continue;
                }
                if (!it->is_regular_file()) continue;
                const fs::path &p = it->path();
                const std::string ext = p.extension().string();
                if (ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".c")
                    AddIdentifiers(WithoutCppComments(ReadFile(p)), &s);
                else if (ext == ".cmake" || p.filename() == "CMakeLists.txt")
                    AddIdentifiers(WithoutCmakeComments(ReadFile(p)), &s);
            }
        }
        AddIdentifiers(WithoutCmakeComments(ReadFile(kRoot / "CMakeLists.txt")), &s);
        return s;
    }();
    return ids;
}

// Every file name of the tree, for the bare names of the map.
const std::set<std::string> &TreeFileNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && Skipped(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file()) s.insert(it->path().filename().string());
        }
        return s;
    }();
    return names;
}

// The '_'-separated pieces of the code's identifiers (con_wsk gives con and wsk).
const std::set<std::string> &IdentifierPieces() {
    static const std::set<std::string> pieces = [] {
        std::set<std::string> s;
        for (const std::string &id : CodeIdentifiers()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t e = id.find('_', start);
                s.insert(id.substr(start, e == std::string::npos ? std::string::npos : e - start));
                if (e == std::string::npos) break;
                start = e + 1;
            }
        }
        return s;
    }();
    return pieces;
}

bool KnownPart(const std::string &part) {
    const std::set<std::string> &ids = CodeIdentifiers();
    if (ids.count(part)) return true;
    if (EndsWith(part, "_")) {
        const auto it = ids.lower_bound(part);
        return it != ids.end() && it->rfind(part, 0) == 0;
    }
    return IdentifierPieces().count(part) != 0;
}

bool IsNameSpan(const std::string &s) {
    std::string t = EndsWith(s, "()") ? s.substr(0, s.size() - 2) : s;
    if (t.empty()) return false;
    std::size_t i = 0;
    for (;;) {
        if (i >= t.size() || !IsIdStart(t[i])) return false;
        while (i < t.size() && IsIdChar(t[i])) ++i;
        if (i == t.size()) return true;
        if (t.compare(i, 2, "::") != 0) return false;
        i += 2;
    }
}

bool IsFileSpan(const std::string &s) {
    if (s.find('/') != std::string::npos) return s.find(' ') == std::string::npos;
    for (const char *ext : kFileExts)
        if (EndsWith(s, ext) && s.size() > std::string(ext).size()) return true;
    return false;
}

// Why a span of the map does not hold, or "" when it does.
std::string Check(const std::string &span) {
    if (kNonCode.count(span)) return "";
    if (IsFileSpan(span)) {
        if (span.find('/') == std::string::npos)
            return TreeFileNames().count(span) ? "" : "no file of this name in the tree";
        const fs::path p = kRoot / span;
        if (EndsWith(span, "/")) return fs::is_directory(p) ? "" : "no such folder";
        return fs::is_regular_file(p) ? "" : "no such file";
    }
    if (IsNameSpan(span)) {
        std::string t = EndsWith(span, "()") ? span.substr(0, span.size() - 2) : span;
        std::size_t start = 0;
        for (;;) {
            const std::size_t e = t.find("::", start);
            const std::string part = t.substr(start, e == std::string::npos ? std::string::npos : e - start);
            if (!KnownPart(part)) return "'" + part + "' appears in no source of the program, machine or host";
            if (e == std::string::npos) return "";
            start = e + 2;
        }
    }
    return "neither a file nor a name: drop the backticks or add it to kNonCode";
}

// The backticked spans of a Markdown text outside its fenced code blocks.
std::vector<std::string> Spans(const std::string &md) {
    std::string prose;
    std::istringstream in(md);
    std::string line;
    bool fenced = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) prose += line + "\n";
    }
    std::vector<std::string> spans;
    for (std::size_t i = prose.find('`'); i != std::string::npos;) {
        const std::size_t e = prose.find('`', i + 1);
        if (e == std::string::npos) {
            spans.push_back(prose.substr(i));  // an unclosed span: Check refuses it
            break;
        }
        spans.push_back(prose.substr(i + 1, e - i - 1));
        i = prose.find('`', e + 1);
    }
    return spans;
}

const fs::path kMap = kRoot / "docs" / "internals.md";

TEST(InternalsDoc, EveryBacktickedFileAndNameExists) {
    ASSERT_TRUE(fs::is_regular_file(kMap)) << kMap;
    const std::vector<std::string> spans = Spans(ReadFile(kMap));
    int files = 0, names = 0;
    for (const std::string &s : spans) {
        const std::string why = Check(s);
        EXPECT_EQ(why, "") << "docs/internals.md: `" << s << "`";
        if (why.empty() && !kNonCode.count(s)) (IsFileSpan(s) ? files : names)++;
    }
    // The map traces the program file by file: an extractor that finds almost nothing is
    // broken, not a sign of a clean map.
    EXPECT_GE(files, 40);
    EXPECT_GE(names, 200);
    std::printf("docs/internals.md: %d files and %d names checked\n", files, names);
}

// The checker itself must be able to say no, or the test above proves nothing.
TEST(InternalsDoc, CheckerRefusesWhatIsNotThere) {
    EXPECT_EQ(Check("Con_GetKeyEvents"), "");
    EXPECT_EQ(Check("vpc::QueueScan"), "");
    EXPECT_EQ(Check("Loop_Frame()"), "");
    EXPECT_EQ(Check("ui/console.cpp"), "");
    EXPECT_EQ(Check("host/web/"), "");
    EXPECT_EQ(Check("wsk"), "");   // a piece of con_wsk and mem_wsk
    EXPECT_EQ(Check("Mem_"), "");  // a module prefix
    EXPECT_NE(Check("Con_GetKeyEventz"), "");
    EXPECT_NE(Check("vpc::NoSuchCall"), "");
    EXPECT_NE(Check("ui/consol.cpp"), "");
    EXPECT_NE(Check("ui/console.cpp/"), "");
    EXPECT_NE(Check("nosuchfile.cpp"), "");
    EXPECT_NE(Check("Zq_"), "");
    EXPECT_NE(Check("con_key == 28"), "");
    EXPECT_NE(Check("ksw"), "");
}

TEST(InternalsDoc, CommentsDoNotKeepANameAlive) {
    std::set<std::string> ids;
    AddIdentifiers(WithoutCppComments("int kept; // gone1\n/* gone2 */ f(\"in_a_string\", '/');"), &ids);
    EXPECT_TRUE(ids.count("kept"));
    EXPECT_TRUE(ids.count("in_a_string"));
    EXPECT_FALSE(ids.count("gone1"));
    EXPECT_FALSE(ids.count("gone2"));
}

TEST(InternalsDoc, ReadmeLinksTheMap) {
    const std::string readme = ReadFile(kRoot / "README.md");
    const std::size_t docs = readme.find("## Documentation");
    ASSERT_NE(docs, std::string::npos);
    const std::size_t next = readme.find("\n## ", docs + 1);
    EXPECT_NE(readme.substr(docs, next - docs).find("`docs/internals.md`"), std::string::npos);
}


// The first word of each line of the fenced blocks of a Markdown text: the commands it shows.
std::vector<std::string> FencedCommands(const std::string &md) {
    std::vector<std::string> words;
    std::istringstream in(md);
    std::string line;
    bool fenced = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        std::istringstream w(line);
        std::string first;
        if (fenced && w >> first) words.push_back(first);
    }
    return words;
}

// A path of the tree as the guide writes it: not a build output, not a pattern (NAME, <area>).
bool TreePath(const std::string &s) {
    return s.rfind("build", 0) != 0 && s.find("NAME") == std::string::npos &&
           s.find('<') == std::string::npos;
}

// The guide for whoever changes the code: every file and folder it names in backticks, and
// every script its commands start, is in the tree.
TEST(HackingDoc, EveryPathAndScriptExists) {
    const fs::path guide = kRoot / "HACKING.md";
    ASSERT_TRUE(fs::is_regular_file(guide)) << guide;
    const std::string md = ReadFile(guide);
    int paths = 0, scripts = 0;
    for (const std::string &s : Spans(md)) {
        if (!IsFileSpan(s) || !TreePath(s)) continue;
        EXPECT_EQ(Check(s), "") << "HACKING.md: `" << s << "`";
        ++paths;
    }
    for (const std::string &w : FencedCommands(md)) {
        if (w.find('/') == std::string::npos || !TreePath(w)) continue;
        EXPECT_TRUE(fs::is_regular_file(kRoot / w)) << "HACKING.md runs " << w;
        ++scripts;
    }
    // The recipes name their files one by one: a reader that finds few is broken.
    EXPECT_GE(paths, 40);
    EXPECT_GE(scripts, 4);
}

TEST(HackingDoc, ReadmeLinksIt) {
    const std::string readme = ReadFile(kRoot / "README.md");
    const std::size_t docs = readme.find("## Documentation");
    ASSERT_NE(docs, std::string::npos);
    const std::size_t next = readme.find("\n## ", docs + 1);
    EXPECT_NE(readme.substr(docs, next - docs).find("`HACKING.md`"), std::string::npos);
}

}  // namespace
