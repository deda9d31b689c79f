// arcmake.cpp -- packs the files listed in FILELIST.TXT into one CF archive (the resource
// archive c.cf that grapher reads): "CF", a count, a directory of names and offsets, the data.
//
// The archive is built in a temporary file beside the target and renamed over it only when
// every file has been packed, so a failed run leaves any older archive as it was.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int MAXF = 1024;        // entries in one archive
const int MAXFN = 1024;       // bytes of one entry name with its terminating 0
const long MAXB = 8388608;    // the largest file that can be packed (the copy buffer)
const int MAXNAME = 255;      // characters kept of the typed archive name

struct TCFHEAD {
  std::string FN;             // the name, as written on its list line
  uint16_t FND = 0;           // the name's length
  int32_t FP = 0;             // data offset: relative after pass one, absolute after the directory
  long size = 0;              // size seen in pass one, checked again in pass two
};

std::vector<TCFHEAD> CFHEAD;
const char SIGN[2] = {'C', 'F'};
std::vector<unsigned char> FBUF;

std::string g_target;         // the typed archive name
std::string g_temp;           // the temporary file the archive is written to
FILE *g_out = nullptr;

void Say(const std::string &s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
}

// Every failure ends here: drop the half-written temporary file, keep the old archive.
[[noreturn]] void Fail() {
  std::fflush(stdout);
  if (g_out) {
    std::fclose(g_out);
    g_out = nullptr;
  }
  if (!g_temp.empty()) std::remove(g_temp.c_str());
  std::exit(1);
}

[[noreturn]] void FailMsg(const std::string &msg) {
  std::fflush(stdout);
  std::fprintf(stderr, "arcmake: %s\n", msg.c_str());
  Fail();
}

[[noreturn]] void Missing(const std::string &name) {
  Say("Brak:");
  Say(name);
  Say("\n");
  Fail();
}

// Reads one line of standard input: the first MAXNAME characters, the rest dropped.
// Returns 0 at the end of input before any character.
int ReadTypedName(std::string &name) {
  name.clear();
  int c, any = 0;
  while ((c = std::getchar()) != EOF) {
    any = 1;
    if (c == '\n') break;
    if ((int)name.size() < MAXNAME) name.push_back((char)c);
  }
  if (!name.empty() && name.back() == '\r') name.pop_back();
  return any;
}

// Opens the temporary file beside the target, never one that exists already.
int CreateTemp() {
  // A short name in the target's own folder, so the final rename stays inside one file system
  // and a target name of the longest length still leaves room.
  size_t slash = g_target.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : g_target.substr(0, slash + 1);
  for (int i = 0; i < 1000; i++) {
    g_temp = folder + "arcmake.tmp" + std::to_string(i);
    g_out = std::fopen(g_temp.c_str(), "wbx");
    if (g_out) return 1;
    if (errno != EEXIST) break;
  }
  g_temp.clear();
  return 0;
}

// The list as a DOS text file: a line ends at CR or LF, and the character after that end is
// always taken as the pair's LF and dropped (so LF-only lists lose a character a line).
// It is read as it is used, so only the line at hand is ever held in memory.
struct ListFile {
  FILE *f = nullptr;
  bool AtEnd() {
    int c = std::getc(f);
    if (c == EOF) {
      if (std::ferror(f)) FailMsg("cannot read FILELIST.TXT");
      return true;
    }
    std::ungetc(c, f);
    return false;
  }
  char Next() { return (char)std::getc(f); }
};

int OpenList(ListFile &lst) {
  lst.f = std::fopen("FILELIST.TXT", "rb");
  return lst.f != nullptr;
}

// READL: the next line into rec; names of MAXFN bytes or more are refused.
void READL(ListFile &lst, TCFHEAD &rec) {
  rec.FN.clear();
  while (!lst.AtEnd()) {
    char c = lst.Next();
    if (c == 13 || c == 10) {
      if (!lst.AtEnd()) lst.Next();
      break;
    }
    if ((int)rec.FN.size() >= MAXFN - 1) FailMsg("a name in FILELIST.TXT is longer than 1023 characters");
    // The directory ends a name at its 0 byte: one inside a name would shift every field after it.
    if (c == 0) FailMsg("a name in FILELIST.TXT holds a 0 byte");
    rec.FN.push_back(c);
  }
  rec.FND = (uint16_t)rec.FN.size();
}

// The size of an open file, or -1.
long FileSize(FILE *f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long s = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return s;
}

void Put(const void *p, size_t n) {
  if (n && std::fwrite(p, 1, n, g_out) != n) FailMsg("cannot write the archive " + g_target);
}

void Put32(int32_t v) {
  uint32_t u = (uint32_t)v;
  unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8), (unsigned char)(u >> 16), (unsigned char)(u >> 24)};
  Put(b, 4);
}

}  // namespace

int main() {
  std::fputs("Podaj nazwe pliku cf:", stdout);
  std::fflush(stdout);
  if (!ReadTypedName(g_target)) FailMsg("no archive name given");
  if (g_target.empty()) FailMsg("no archive name given");
  if (!CreateTemp()) FailMsg("cannot create the archive " + g_target);

  ListFile lst;
  if (!OpenList(lst)) FailMsg("cannot open FILELIST.TXT");

  // First pass: names and sizes.  Offsets stay below 2^31, as the format stores them signed.
  int64_t offset = 0, hsize = 0;
  while (!lst.AtEnd()) {
    TCFHEAD rec;
    READL(lst, rec);
    if (rec.FN.empty()) continue;  // a blank line names no file
    if ((int)CFHEAD.size() >= MAXF) FailMsg("FILELIST.TXT lists more than 1024 files");
    Say(std::to_string(CFHEAD.size() + 1) + ":" + rec.FN + "\n");
    FILE *f = std::fopen(rec.FN.c_str(), "rb");
    if (!f) Missing(rec.FN);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(rec.FN, ec)) {
      std::fclose(f);
      FailMsg(rec.FN + " is not a file");
    }
    rec.size = FileSize(f);
    std::fclose(f);
    if (rec.size < 0) FailMsg("cannot take the size of " + rec.FN);
    if (rec.size > MAXB) FailMsg(rec.FN + " is larger than 8388608 bytes");
    rec.FP = (int32_t)offset;
    hsize += rec.FND + 5;
    offset += rec.size;
    if (offset + hsize + 6 > INT32_MAX) FailMsg("the archive would be larger than 2 GiB");
    CFHEAD.push_back(rec);
  }
  std::fclose(lst.f);

  // The directory: signature, count, then each name with its 0 byte and absolute offset.
  hsize += 6;
  Put(SIGN, 2);
  Put32((int32_t)CFHEAD.size());
  for (TCFHEAD &e : CFHEAD) {
    Put(e.FN.c_str(), (size_t)e.FND + 1);
    e.FP += (int32_t)hsize;
    Put32(e.FP);
  }

  // Second pass: the contents, each file checked against the size its offset was built on.
  FBUF.resize(MAXB);
  for (const TCFHEAD &e : CFHEAD) {
    FILE *f = std::fopen(e.FN.c_str(), "rb");
    if (!f) Missing(e.FN);
    long s = FileSize(f);
    if (s != e.size) {
      std::fclose(f);
      FailMsg(e.FN + " changed its size while the archive was written");
    }
    size_t got = std::fread(FBUF.data(), 1, (size_t)s, f);
    std::fclose(f);
    if (got != (size_t)s) FailMsg("cannot read " + e.FN);
    Put(FBUF.data(), got);
  }

  FILE *out = g_out;
  g_out = nullptr;
  if (std::fclose(out) != 0) FailMsg("cannot write the archive " + g_target);
  if (std::rename(g_temp.c_str(), g_target.c_str()) != 0) FailMsg("cannot replace the archive " + g_target);
  g_temp.clear();
  std::fflush(stdout);
  return 0;
}
