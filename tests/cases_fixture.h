// cases_fixture.h -- stored test cases, one a line: words separated by one blank, a quoted
// word a text with its bytes outside 20h-7Eh (and the quote and the backslash) written
// \xHH, '#' lines comments, and a last line "end N" that counts the cases, so a cut file is
// never taken for a short one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testcases {

struct Case {
    int line;  // in the file, for messages
    std::vector<std::string> words;
};

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One line's words; false for a line that is not of the form.
inline bool Split(const std::string &line, std::vector<std::string> *words) {
    words->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        std::string w;
        if (line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size()) return false;
                const char c = line[i];
                if (c == '"') break;
                if (c != '\\') {
                    w += c;
                    continue;
                }
                if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
                const int hi = HexDigit(line[i + 2]), lo = HexDigit(line[i + 3]);
                if (hi < 0 || lo < 0) return false;
                w += static_cast<char>(hi * 16 + lo);
                i += 3;
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ') w += line[i++];
            if (w.empty()) return false;
        }
        words->push_back(w);
        if (i < line.size() && (line[i] != ' ' || ++i == line.size())) return false;
    }
    return !words->empty();
}

// The cases of the file at path: every one, or a failure that says where the file is wrong.
inline ::testing::AssertionResult Read(const std::string &path, std::vector<Case> *cases) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return ::testing::AssertionFailure() << "cannot read " << path;
    cases->clear();
    std::string line;
    int n = 0;
    long end = -1;
    while (std::getline(f, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        Case c{n, {}};
        if (end >= 0 || !Split(line, &c.words))
            return ::testing::AssertionFailure() << path << ":" << n << ": not a case";
        if (c.words[0] == "end" && c.words.size() == 2) {
            char *stop = nullptr;
            end = std::strtol(c.words[1].c_str(), &stop, 10);
            if (*stop || end < 0)
                return ::testing::AssertionFailure() << path << ":" << n << ": a bad count";
        } else {
            cases->push_back(c);
        }
    }
    if (end != static_cast<long>(cases->size()))
        return ::testing::AssertionFailure()
               << path << ": " << cases->size() << " cases, but the file counts " << end;
    return ::testing::AssertionSuccess();
}

// The cases whose first word is kind.
inline std::vector<Case> OfKind(const std::vector<Case> &all, const char *kind) {
    std::vector<Case> out;
    for (const Case &c : all)
        if (c.words[0] == kind) out.push_back(c);
    return out;
}

}  // namespace testcases
