// arcmake.cpp -- packs the files listed in FILELIST.TXT into one CF archive (the resource
// archive c.cf that grapher reads): "CF", a count, a directory of names and offsets, the data.
//
// The archive is built in a temporary file beside the target and renamed over it only when
// every file has been packed (common/outfile), so a failed or interrupted run leaves any older
// archive as it was.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/infile.h"
#include "common/le.h"
#include "common/outfile.h"
#include "common/procio.h"
#include "grapher_version.h"

namespace {

const int MAXF = 1024;      // entries in one archive
const int MAXFN = 1024;     // bytes of one entry name with its terminating 0
const long MAXB = 8388608;  // the largest file that can be packed
const int MAXNAME = 255;    // characters of the typed archive name

struct TCFHEAD {
    std::string FN;    // the name, as written on its list line
    uint16_t FND = 0;  // the name's length
    int32_t FP = 0;    // data offset: relative after pass one, absolute after the directory
    long size = 0;     // size seen in pass one, checked again in pass two
};

std::vector<TCFHEAD> CFHEAD;
const char SIGN[2] = {'C', 'F'};
// The copy buffer: files are streamed through it, so packing needs no memory the size of the
// largest file.
unsigned char FBUF[65536];

std::string g_target;                  // the typed archive name
common::OutFile g_out;                 // the archive being written, in its temporary file
const char *g_need = "the file list";  // what an allocation failure could not have

const char kUsage[] =
    "usage: arcmake\n"
    "Packs the files named in FILELIST.TXT (one a line) into a CF archive whose name\n"
    "is typed at the prompt. The archive replaces an older one only when it is\n"
    "complete. Any other argument is refused with status 2.\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

void Say(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// Every failure ends here: drop the half-written temporary file, keep the old archive.
[[noreturn]] void Fail() {
    common::Out_Abort(&g_out);
    std::exit(common::Proc_Finish("arcmake", 1));
}

[[noreturn]] void FailMsg(const std::string &msg) {
    common::Proc_Flush();
    std::fprintf(stderr, "arcmake: %s\n", msg.c_str());
    Fail();
}

std::string Reason(int err) { return std::strerror(err ? err : EIO); }

// "Brak:" is for a listed file that is not there; a file that is there but cannot be opened
// (no permission, no descriptor left) says why, and so does one that is no file at all (a
// folder, a FIFO, a device: never waited on or read for ever).
[[noreturn]] void CannotOpen(const std::string &name, int err) {
    if (err == common::IN_ENOTFILE) FailMsg(name + " is not a file");
    if (err != ENOENT && err != ENOTDIR) FailMsg("cannot open " + name + ": " + Reason(err));
    Say("Brak:");
    Say(name);
    Say("\n");
    Fail();
}

[[noreturn]] void OutFailed() {
    char msg[8400];
    FailMsg(common::Out_Message(&g_out, msg, sizeof msg));
}

// Reads one line of standard input as the archive's name.  A name is never cut (that would
// write another file): a longer line is refused as soon as it is too long, so an endless one
// (standard input from /dev/zero) is not read for ever.  Returns 0 at the end of input
// before any character.
int ReadTypedName(std::string &name) {
    name.clear();
    int c, any = 0;
    while ((c = std::getchar()) != EOF) {
        any = 1;
        if (c == '\n') break;
        name.push_back(static_cast<char>(c));
        // One more than the name's room: a CR there still ends the line.
        if (static_cast<int>(name.size()) > MAXNAME + 1) break;
    }
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (static_cast<int>(name.size()) > MAXNAME)
        FailMsg("the archive name on line 1 of standard input is longer than 255 characters");
    if (name.find('\0') != std::string::npos)
        FailMsg("the archive name on line 1 of standard input holds a 0 byte");
    return any;
}

// The list as a DOS text file: a line ends at CR or LF, and the character after that end is
// always taken as the pair's LF and dropped (so LF-only lists lose a character a line).
// It is read as it is used, so only the line at hand is ever held in memory.
struct ListFile {
    FILE *f = nullptr;
    int line = 0;  // the number of the line being read
    bool AtEnd() {
        int c = std::getc(f);
        if (c == EOF) {
            if (std::ferror(f)) FailMsg("cannot read FILELIST.TXT: " + Reason(errno));
            return true;
        }
        std::ungetc(c, f);
        return false;
    }
    char Next() { return static_cast<char>(std::getc(f)); }
};

int OpenList(ListFile &lst, int *err) {
    lst.f = common::In_Open("FILELIST.TXT", "rb", err);
    return lst.f != nullptr;
}

// READL: the next line into rec; names of MAXFN bytes or more are refused.
void READL(ListFile &lst, TCFHEAD &rec) {
    rec.FN.clear();
    lst.line++;
    while (!lst.AtEnd()) {
        char c = lst.Next();
        if (c == 13 || c == 10) {
            if (!lst.AtEnd()) lst.Next();
            break;
        }
        if (static_cast<int>(rec.FN.size()) >= MAXFN - 1)
            FailMsg("FILELIST.TXT: line " + std::to_string(lst.line) +
                    " is longer than 1023 characters");
        // The directory ends a name at its 0 byte: one inside a name would shift every field after
        // it.
        if (c == 0) FailMsg("a name in FILELIST.TXT holds a 0 byte");
        rec.FN.push_back(c);
    }
    rec.FND = static_cast<uint16_t>(rec.FN.size());
}

// The size of an open file, or -1.
long FileSize(FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long s = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return s;
}

void Put(const void *p, size_t n) {
    if (!common::Out_Write(&g_out, p, n)) OutFailed();
}

void Put32(int32_t v) {
    uint8_t b[4];
    common::PutLe32(b, static_cast<uint32_t>(v));
    Put(b, 4);
}

// Everything after the standard descriptors are in place; an allocation failure inside it
// ends the run in main's handler.
int Pack() {
    std::fputs("Podaj nazwe pliku cf:", stdout);
    common::Proc_Flush();
    if (!ReadTypedName(g_target)) FailMsg("no archive name given");
    if (g_target.empty()) FailMsg("no archive name given");
    if (!common::Out_Open(&g_out, g_target.c_str())) OutFailed();

    ListFile lst;
    int err = 0;
    if (!OpenList(lst, &err)) {
        if (err == common::IN_ENOTFILE) FailMsg("FILELIST.TXT is not a file");
        FailMsg("cannot open FILELIST.TXT: " + Reason(err));
    }

    // First pass: names and sizes.  Offsets stay below 2^31, as the format stores them signed.
    int64_t offset = 0, hsize = 0;
    while (!lst.AtEnd()) {
        TCFHEAD rec;
        READL(lst, rec);
        if (rec.FN.empty()) continue;  // a blank line names no file
        if (static_cast<int>(CFHEAD.size()) >= MAXF)
            FailMsg("FILELIST.TXT lists more than 1024 files");
        Say(std::to_string(CFHEAD.size() + 1) + ":" + rec.FN + "\n");
        FILE *f = common::In_Open(rec.FN.c_str(), "rb", &err);
        if (!f) CannotOpen(rec.FN, err);
        rec.size = FileSize(f);
        err = errno;
        std::fclose(f);
        if (rec.size < 0) FailMsg("cannot take the size of " + rec.FN + ": " + Reason(err));
        if (rec.size > MAXB) FailMsg(rec.FN + " is larger than 8388608 bytes");
        rec.FP = static_cast<int32_t>(offset);
        hsize += rec.FND + 5;
        offset += rec.size;
        if (offset + hsize + 6 > INT32_MAX) FailMsg("the archive would be larger than 2 GiB");
        CFHEAD.push_back(rec);
    }
    std::fclose(lst.f);
    lst.f = nullptr;

    // The directory: signature, count, then each name with its 0 byte and absolute offset.
    hsize += 6;
    Put(SIGN, 2);
    Put32(static_cast<int32_t>(CFHEAD.size()));
    for (TCFHEAD &e : CFHEAD) {
        Put(e.FN.c_str(), static_cast<size_t>(e.FND) + 1);
        e.FP += static_cast<int32_t>(hsize);
        Put32(e.FP);
    }

    // Second pass: the contents, each file checked against the size its offset was built on.
    g_need = "the archive's buffers";
    for (const TCFHEAD &e : CFHEAD) {
        // Opened as in the first pass: a file swapped for a FIFO meanwhile is refused too.
        FILE *f = common::In_Open(e.FN.c_str(), "rb", &err);
        if (!f) CannotOpen(e.FN, err);
        long s = FileSize(f);
        if (s != e.size) {
            std::fclose(f);
            FailMsg(e.FN + " changed its size while the archive was written");
        }
        long left = s;
        while (left > 0) {
            size_t want =
                left < static_cast<long>(sizeof FBUF) ? static_cast<size_t>(left) : sizeof FBUF;
            size_t got = std::fread(FBUF, 1, want, f);
            if (got != want) {
                int err = std::ferror(f) ? errno : 0;
                std::fclose(f);
                FailMsg(err ? "cannot read " + e.FN + ": " + Reason(err)
                            : e.FN + " changed its size while the archive was written");
            }
            Put(FBUF, got);
            left -= static_cast<long>(got);
        }
        std::fclose(f);
    }

    if (!common::Out_Commit(&g_out)) OutFailed();
    return common::Proc_Finish("arcmake", 0);
}

}  // namespace

int main(int argc, char **argv) {
    auto outOfMemory = []() -> int {
        common::Proc_Flush();
        std::fprintf(stderr, "arcmake: not enough memory for %s\n", g_need);
        Fail();
    };
    return common::Proc_Main(argc, argv, "arcmake", GRAPHER_VERSION_TEXT, kUsage,
                             common::Proc_NoArgs, Pack, outOfMemory);
}
