// text_fixture.h -- a file's whole text, for the tests that read the tree's documents.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The file's bytes as they are; empty when it cannot be read (the caller's check then fails
// on what it looked for).
inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
