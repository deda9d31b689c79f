// mkempty.cpp -- creates (or truncates to 0 bytes) a file for every name typed, one a line,
// until the name "1", which is made as well and then ends the run.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const size_t NAMELEN = 12;  // a DOS name: 8 characters, the dot and 3 more

// The next input line with its CR LF end removed, cut to NAMELEN; 0 at the end of input
// (a Ctrl-Z from a DOS console ends it too).
int ReadName(std::string &name, bool &nulByte) {
  name.clear();
  nulByte = false;
  int c = std::getchar();
  if (c == EOF || c == 0x1A) return 0;
  std::string line;
  // One character past the name's room is kept so a CR there still reads as the line's end;
  // the rest of a long line is skipped, never stored.
  while (c != EOF && c != '\n' && c != 0x1A) {
    if (line.size() <= NAMELEN) line.push_back((char)c);
    c = std::getchar();
  }
  if (c == 0x1A) std::ungetc(c, stdin);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  name = line.substr(0, NAMELEN);
  nulByte = name.find('\0') != std::string::npos;
  return 1;
}

int Error(int err, const std::string &name) {
  std::fflush(stdout);
  std::fprintf(stderr, "mkempty: error %d (%s): ", err, std::strerror(err));
  std::fwrite(name.data(), 1, name.size(), stderr);
  std::fputc('\n', stderr);
  return 1;
}

}  // namespace

int main() {
  std::fputs("1k\n", stdout);
  std::fflush(stdout);
  std::string name;
  bool nulByte;
  for (;;) {
    errno = 0;
    if (!ReadName(name, nulByte)) {
      if (std::ferror(stdin)) return Error(errno ? errno : EIO, "standard input");
      std::fputs("mkempty: the input ended before the name 1\n", stderr);
      return 1;
    }
    if (name.empty()) continue;  // a blank line names no file
    if (nulByte) return Error(EINVAL, name);
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) return Error(errno, name);
    if (std::fclose(f) != 0) return Error(errno, name);
    if (name == "1") break;
  }
  return 0;
}
