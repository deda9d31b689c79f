// asmsplit.cpp -- a build step: reads the assembly sources named in flist.txt and writes all
// their .code sections into asm_code.asm and all their .data sections into asm_data.asm.
//
// Sources and lists come from DOS: lines may end in CR LF and a Ctrl-Z ends the text, so a
// trailing CR is never part of a line and ".code" followed by CR is still a marker.
//
// Both outputs are written to temporary files and replace the old ones together, and only
// when the whole list has been read: a failed or killed run leaves the earlier pair as it was
// (or, killed among the renames, one that the next run finishes).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "common/infile.h"
#include "common/outfile.h"
#include "common/procio.h"
#include "grapher_version.h"

namespace {

const size_t MAXLINE = 255;  // characters of a line: a source's longer lines are cut, and a
                             // list line that long is refused (it names a file)

// Reads the next line (without its end) into `line`; 0 at the end of the text.  *cut tells
// whether the line was longer than MAXLINE characters and lost its tail.
int ReadLine(FILE *f, std::string &line, bool *cut) {
    line.clear();
    *cut = false;
    int c = std::fgetc(f);
    if (c == EOF || c == 0x1A) return 0;
    // One character past the bound is kept so a CR there still reads as the line's end; the
    // rest of a long line is skipped, never stored.
    bool dropped = false;
    while (c != EOF && c != '\n' && c != 0x1A) {
        if (line.size() <= MAXLINE) {
            line.push_back(static_cast<char>(c));
        } else {
            dropped = true;
        }
        c = std::fgetc(f);
    }
    if (c == 0x1A) std::ungetc(c, f);  // the next read sees the end
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *cut = dropped || line.size() > MAXLINE;
    if (line.size() > MAXLINE) line.resize(MAXLINE);
    return 1;
}

const char kUsage[] =
    "usage: asmsplit\n"
    "Gathers the .code and .data sections of the assembly sources listed in flist.txt\n"
    "into asm_code.asm and asm_data.asm, which replace the old pair only when both\n"
    "are complete. Any other argument is refused with status 2.\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

void PutLine(common::OutFile &f, const std::string &s) {
    common::Out_Write(&f, s.data(), s.size());
    common::Out_Write(&f, "\r\n", 2);
}

// True when the open source is one of the outputs (under any name): a run over *.asm would
// gather the old output into the new one.
bool SameFile(FILE *a, const char *path) {
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && stat(path, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// "Brak:" is for a file that is not there; one that is there but cannot be opened, or is no
// file at all (a folder, a FIFO, a device), says why.
int Missing(const std::string &name, int err) {
    if (err == common::IN_ENOTFILE) {
        std::fprintf(stderr, "asmsplit: %s is not a file\n", name.c_str());
        return 1;
    }
    if (err != ENOENT && err != ENOTDIR) {
        std::fprintf(stderr, "asmsplit: cannot open %s: %s\n", name.c_str(),
                     std::strerror(err ? err : EIO));
        return 1;
    }
    std::fputs("Brak:", stdout);
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputs("\n", stdout);
    return 1;
}

int Report(const common::OutFile &f) {
    char msg[8400];
    std::fprintf(stderr, "asmsplit: %s\n", common::Out_Message(&f, msg, sizeof msg));
    return 1;
}

// The two outputs, at file scope so that an allocation failure can still remove them.
common::OutFile g_code, g_data;

int Split() {
    common::OutFile &code = g_code, &data = g_data;
    if (!common::Out_OpenTogether(&code, "asm_code.asm")) return Report(code);
    if (!common::Out_OpenTogether(&data, "asm_data.asm")) {
        common::Out_Abort(&code);
        return Report(data);
    }
    for (const char *s : {".386", ".model flat,C", "", ".code", "", "include dpmi.inc"})
        PutLine(code, s);
    for (const char *s : {".386", ".model flat,C", "", ".data"}) PutLine(data, s);

    // Every early end drops both new outputs; the old ones stay.
    auto stop = [&](FILE *list, int status) {
        if (list) std::fclose(list);
        common::Out_Abort(&code);
        common::Out_Abort(&data);
        return status;
    };
    int err = 0;
    FILE *list = common::In_Open("flist.txt", "rb", &err);
    if (!list) return stop(nullptr, Missing("flist.txt", err));

    std::string name, line;
    bool cut;
    for (int lineNo = 1; ReadLine(list, name, &cut); ++lineNo) {
        if (name.empty() || name[0] == ';')
            continue;  // comments, and blank lines that name no file
        // A name is never cut or stopped short: that would gather another file.
        if (cut || name.find('\0') != std::string::npos) {
            std::fprintf(stderr, "asmsplit: flist.txt: line %d %s\n", lineNo,
                         cut ? "is longer than 255 characters" : "holds a 0 byte");
            return stop(list, 1);
        }
        FILE *src = common::In_Open(name.c_str(), "rb", &err);
        if (!src) return stop(list, Missing(name, err));
        if (SameFile(src, "asm_code.asm") || SameFile(src, "asm_data.asm")) {
            std::fclose(src);
            std::fprintf(stderr, "asmsplit: %s is an output and cannot be a source\n",
                         name.c_str());
            return stop(list, 1);
        }
        PutLine(code, "");
        PutLine(code, ";" + name);
        PutLine(data, "");
        PutLine(data, ";" + name);
        bool inCode = false, inData = false;
        while (ReadLine(src, line, &cut)) {
            if (line == ".code") {
                inCode = true;
                inData = false;
            } else if (line == ".data") {
                inCode = false;
                inData = true;
            } else if (line == "end") {
                break;
            } else if (inCode) {
                PutLine(code, line);
            } else if (inData) {
                PutLine(data, line);
            }
        }
        bool bad = std::ferror(src);
        int err = errno;
        std::fclose(src);
        if (bad) {
            std::fprintf(stderr, "asmsplit: cannot read %s: %s\n", name.c_str(),
                         std::strerror(err ? err : EIO));
            return stop(list, 1);
        }
    }
    std::fclose(list);

    PutLine(code, "end");
    PutLine(data, "end");
    common::OutFile *both[] = {&code, &data};
    int which = 0;
    if (!common::Out_CommitAll(both, static_cast<int>(std::size(both)), &which))
        return Report(*both[which]);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    return common::Proc_MainFinish(
        argc, argv, "asmsplit", GRAPHER_VERSION_TEXT, kUsage, common::Proc_NoArgs, Split, [] {
            common::Out_Abort(&g_code);
            common::Out_Abort(&g_data);
            std::fputs("asmsplit: not enough memory for a line\n", stderr);
            return 1;
        });
}
