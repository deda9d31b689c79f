// asmsplit.cpp -- a build step: reads the assembly sources named in flist.txt and writes all
// their .code sections into asm_code.asm and all their .data sections into asm_data.asm.
//
// Sources and lists come from DOS: lines may end in CR LF and a Ctrl-Z ends the text, so a
// trailing CR is never part of a line and ".code" followed by CR is still a marker.

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

const size_t MAXLINE = 255;  // characters kept of a line; the rest is dropped

// Reads the next line (without its end) into `line`; 0 at the end of the text.
int ReadLine(FILE *f, std::string &line) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF || c == 0x1A) return 0;
  // One character past the bound is kept so a CR there still reads as the line's end; the
  // rest of a long line is skipped, never stored.
  while (c != EOF && c != '\n' && c != 0x1A) {
    if (line.size() <= MAXLINE) line.push_back((char)c);
    c = std::fgetc(f);
  }
  if (c == 0x1A) std::ungetc(c, f);  // the next read sees the end
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > MAXLINE) line.resize(MAXLINE);
  return 1;
}

void PutLine(FILE *f, const std::string &s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fwrite("\r\n", 1, 2, f);
}

// True when the open source is one of the outputs (under any name): reading it would feed
// the output its own lines and never reach the end.
bool SameFile(FILE *a, FILE *b) {
  struct stat sa, sb;
  return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int Missing(const std::string &name) {
  std::fputs("Brak:", stdout);
  std::fwrite(name.data(), 1, name.size(), stdout);
  std::fputs("\n", stdout);
  return 1;
}

}  // namespace

int main() {
  FILE *code = std::fopen("asm_code.asm", "wb");
  if (!code) {
    std::fputs("asmsplit: cannot create asm_code.asm\n", stderr);
    return 1;
  }
  for (const char *s : {".386", ".model flat,C", "", ".code", "", "include dpmi.inc"}) PutLine(code, s);
  FILE *data = std::fopen("asm_data.asm", "wb");
  if (!data) {
    std::fclose(code);
    std::fputs("asmsplit: cannot create asm_data.asm\n", stderr);
    return 1;
  }
  for (const char *s : {".386", ".model flat,C", "", ".data"}) PutLine(data, s);

  // Every early end closes what is open, so the outputs hold all that was written.
  auto stop = [&](FILE *list, int status) {
    if (list) std::fclose(list);
    std::fclose(code);
    std::fclose(data);
    return status;
  };
  FILE *list = std::fopen("flist.txt", "rb");
  if (!list) return stop(nullptr, Missing("flist.txt"));

  std::string name, line;
  while (ReadLine(list, name)) {
    if (name.empty() || name[0] == ';') continue;  // comments, and blank lines that name no file
    FILE *src = std::fopen(name.c_str(), "rb");
    if (!src) return stop(list, Missing(name));  // the outputs stay as far as they got
    if (SameFile(src, code) || SameFile(src, data)) {
      std::fclose(src);
      std::fprintf(stderr, "asmsplit: %s is an output and cannot be a source\n", name.c_str());
      return stop(list, 1);
    }
    PutLine(code, "");
    PutLine(code, ";" + name);
    PutLine(data, "");
    PutLine(data, ";" + name);
    bool inCode = false, inData = false;
    while (ReadLine(src, line)) {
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
    std::fclose(src);
  }

  PutLine(code, "end");
  PutLine(data, "end");
  std::fclose(list);
  bool ok = std::fclose(code) == 0;
  ok = std::fclose(data) == 0 && ok;
  if (!ok) {
    std::fputs("asmsplit: cannot write the outputs\n", stderr);
    return 1;
  }
  return 0;
}
