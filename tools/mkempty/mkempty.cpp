// mkempty.cpp -- creates (or truncates to 0 bytes) a file for every name typed, one a line of
// at most 12 characters, until the name "1", which is made as well and then ends the run.
// Each file is made as every output of the project is (common/outfile), so an existing one is
// replaced whole.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/outfile.h"
#include "common/procio.h"
#include "grapher_version.h"

namespace {

const size_t NAMELEN = 12;  // a DOS name: 8 characters, the dot and 3 more

// The next input line with its CR LF end removed; 0 at the end of input (a Ctrl-Z from a DOS
// console ends it too), -1 for a line longer than NAMELEN characters.  A name is never cut,
// as that would make another file; reading stops as soon as the line is too long, so an
// endless one (standard input from /dev/zero) is not read for ever.
int ReadName(std::string &name, bool &nulByte) {
    name.clear();
    nulByte = false;
    int c = std::getchar();
    if (c == EOF || c == 0x1A) return 0;
    // One character past the name's room is kept so a CR there still reads as the line's end.
    while (c != EOF && c != '\n' && c != 0x1A) {
        if (name.size() > NAMELEN) return -1;
        name.push_back(static_cast<char>(c));
        c = std::getchar();
    }
    if (c == 0x1A) std::ungetc(c, stdin);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.size() > NAMELEN) return -1;
    nulByte = name.find('\0') != std::string::npos;
    return 1;
}

const char kUsage[] =
    "usage: mkempty\n"
    "Prints 1k, then makes an empty file (or empties an existing one) for every name\n"
    "typed, one a line of at most 12 characters, until the name 1, which is made too.\n"
    "Any other argument is refused with status 2.\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

int Error(int err, const std::string &name) {
    common::Proc_Flush();
    // A name that is a FIFO or a device is not replaced by a file: EINVAL, with its own words.
    const char *why = err == -1 ? "not a regular file" : std::strerror(err);
    std::fprintf(stderr, "mkempty: error %d (%s): ", err == -1 ? EINVAL : err, why);
    std::fwrite(name.data(), 1, name.size(), stderr);
    std::fputc('\n', stderr);
    return 1;
}

int MakeEmpty(const std::string &name) {
    common::OutFile out;
    if (!common::Out_Open(&out, name.c_str()) || !common::Out_Commit(&out))
        return Error(out.err, name);
    return 0;
}

int Run() {
    std::fputs("1k\n", stdout);
    common::Proc_Flush();
    std::string name;
    bool nulByte;
    for (int line = 1;; ++line) {
        errno = 0;
        int got = ReadName(name, nulByte);
        if (got < 0) {
            common::Proc_Flush();
            std::fprintf(stderr,
                         "mkempty: the name on line %d of standard input is longer than 12 "
                         "characters\n",
                         line);
            return 1;
        }
        if (got == 0) {
            if (std::ferror(stdin)) return Error(errno ? errno : EIO, "standard input");
            std::fputs("mkempty: the input ended before the name 1\n", stderr);
            return 1;
        }
        if (name.empty()) continue;  // a blank line names no file
        if (nulByte) return Error(EINVAL, name);
        if (MakeEmpty(name) != 0) return 1;
        if (name == "1") break;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    return common::Proc_MainFinish(
        argc, argv, "mkempty", GRAPHER_VERSION_TEXT, kUsage, common::Proc_NoArgs, Run,
        common::Proc_OutOfMemory("mkempty: not enough memory for a name\n"));
}
