// tools_fixture.h -- runs a development tool's real binary in a fresh temporary directory and
// gives its files, output and exit status to the end-to-end tests of the tools.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace toolrun {

namespace fs = std::filesystem;

using Bytes = std::string;  // whole files compared byte for byte

struct Result {
  int status = -1;   // exit status, or -1 when the tool did not exit normally
  Bytes out;         // standard output
  Bytes err;         // standard error
};

inline Bytes ReadAll(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path &p, const Bytes &b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), (std::streamsize)b.size());
}

// Little-endian helpers for building and checking binary files.
inline void Put16(Bytes &b, size_t at, unsigned v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = (char)(v & 0xFF);
  b[at + 1] = (char)((v >> 8) & 0xFF);
}
inline void Put32(Bytes &b, size_t at, unsigned long v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; i++) b[at + i] = (char)((v >> (8 * i)) & 0xFF);
}
inline long Get32(const Bytes &b, size_t at) {
  if (b.size() < at + 4) return -1;
  unsigned long v = 0;
  for (int i = 0; i < 4; i++) v |= (unsigned long)(unsigned char)b[at + i] << (8 * i);
  return (long)(int)(unsigned)v;
}
inline unsigned Get16(const Bytes &b, size_t at) {
  if (b.size() < at + 2) return 0xFFFFFFFFu;
  return (unsigned char)b[at] | (unsigned)(unsigned char)b[at + 1] << 8;
}
inline Bytes Le32(unsigned long v) {
  Bytes b;
  Put32(b, 0, v);
  return b;
}

// A fresh directory under the system's temporary folder, removed with the fixture.
class ToolDir : public ::testing::Test {
protected:
  fs::path dir;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "grapher-tool-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  fs::path At(const std::string &name) const { return dir / name; }
  void Write(const std::string &name, const Bytes &b) const { WriteAll(At(name), b); }
  Bytes Read(const std::string &name) const { return ReadAll(At(name)); }
  bool Exists(const std::string &name) const { return fs::exists(At(name)); }

  // The names in the directory, sorted.
  std::vector<std::string> Listing(const fs::path &where) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(where)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs GRAPHER_BIN_DIR/tool with args inside `cwd` (the fixture's directory by default),
  // standard input from `input`.
  Result Run(const std::string &tool, const Bytes &input, const std::string &args = "",
             const fs::path &cwd = fs::path()) const {
    fs::path run = cwd.empty() ? dir : cwd;
    fs::path side = dir.parent_path() / (dir.filename().string() + ".io");
    fs::create_directories(side);
    WriteAll(side / "in", input);
    std::string cmd = "cd '" + run.string() + "' && '" + std::string(GRAPHER_BIN_DIR) + "/" + tool + "' " + args +
                      " < '" + (side / "in").string() + "' > '" + (side / "out").string() + "' 2> '" +
                      (side / "err").string() + "'";
    Result r;
    int st = std::system(cmd.c_str());
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = ReadAll(side / "out");
    r.err = ReadAll(side / "err");
    // Under the sanitizer build a fault in a tool shows here even when it exits as expected.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    std::error_code ec;
    fs::remove_all(side, ec);
    return r;
  }

  // Runs GRAPHER_BIN_DIR/tool with exactly these arguments, no shell between (so any bytes
  // pass as they are), inside `cwd`, standard input from `input`.
  Result RunArgs(const std::string &tool, const std::vector<std::string> &args, const Bytes &input,
                 const fs::path &cwd) const {
    fs::path side = dir.parent_path() / (dir.filename().string() + ".io");
    fs::create_directories(side);
    WriteAll(side / "in", input);
    const std::string bin = std::string(GRAPHER_BIN_DIR) + "/" + tool;
    std::vector<std::string> all = {bin};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string in = (side / "in").string(), out = (side / "out").string(),
                      err = (side / "err").string();
    Result r;
    pid_t pid = fork();
    if (pid == 0) {
      int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
          fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fi < 0 || fo < 0 || fe < 0 || chdir(cwd.c_str()) != 0) _exit(120);
      dup2(fi, 0);
      dup2(fo, 1);
      dup2(fe, 2);
      execv(bin.c_str(), argv.data());
      _exit(121);
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = ReadAll(side / "out");
    r.err = ReadAll(side / "err");
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
    std::error_code ec;
    fs::remove_all(side, ec);
    return r;
  }

  // Runs GRAPHER_BIN_DIR/tool in the fixture's directory with its address space capped at
  // limit_kib, fed on standard input by the shell command `feed`.  Shows a tool that stores
  // all of a huge input instead of only what it keeps.  (The tools refuse a FIFO as an input
  // file, so an input file that must be too large to hold is a large or sparse regular file.)
  Result RunCapped(const std::string &tool, const std::string &feed, long limit_kib) const {
    fs::path side = dir.parent_path() / (dir.filename().string() + ".io");
    fs::create_directories(side);
    std::string bin = "'" + std::string(GRAPHER_BIN_DIR) + "/" + tool + "'";
    std::string capped = "(ulimit -v " + std::to_string(limit_kib) + "; exec " + bin + ") > '" +
                         (side / "out").string() + "' 2> '" + (side / "err").string() + "'";
    std::string cmd = "cd '" + dir.string() + "' && { " + feed + "; } | " + capped;
    Result r;
    int st = std::system(cmd.c_str());
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    r.out = ReadAll(side / "out");
    r.err = ReadAll(side / "err");
    std::error_code ec;
    fs::remove_all(side, ec);
    return r;
  }
};

// The sanitizer's shadow memory does not fit under an address-space cap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

}  // namespace toolrun
