// tools_args_test.cpp -- the six tools' command lines: -h is --help, an argument a tool does
// not take ends the run with status 2 and a line naming it, and neither an answer nor a
// refusal opens, makes or asks for anything in a folder holding every tool's inputs and
// older outputs.
#include "tests/tools_fixture.h"

#include <sys/stat.h>

#include <map>
#include <sstream>

using namespace toolrun;

namespace {

const char *const kTools[] = {"arcmake", "sheetpack", "glyphbake", "asmsplit", "ROMGLYPH", "mkempty"};

// A file as a replacement would change it: its bytes, inode and modification time.
struct FileState {
  Bytes bytes;
  ino_t ino = 0;
  long long mtimeNs = 0;
  bool operator==(const FileState &o) const {
    return bytes == o.bytes && ino == o.ino && mtimeNs == o.mtimeNs;
  }
};

// A bottom-up BMP of w x 1 pixels: 24-bit, or 8-bit with a full palette.
Bytes Bmp(int w, int bits) {
  const int stride = (w * bits / 8 + 3) & ~3;
  const int offset = bits == 8 ? 1078 : 54;
  Bytes b((size_t)offset + stride, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, b.size());
  Put32(b, 10, offset);
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, 1);
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 34, stride);
  for (size_t i = 54; i < b.size(); i++) b[i] = (char)(i * 7);
  return b;
}

class ToolArgsTest : public ToolDir {
protected:
  fs::path run;  // where the tools run; sheetpack -u writes into its parent, dir

  void SetUp() override {
    ToolDir::SetUp();
    run = dir / "run";
    fs::create_directories(run);
    // Each tool's inputs, and an older output of each that a run would replace.
    WriteAll(run / "FILELIST.TXT", "a.dat\r\n");
    WriteAll(run / "a.dat", "packed data");
    WriteAll(run / "c.cf", "an older archive\n");
    WriteAll(run / "font.bin", Bytes("\x01" "A" "\x01\x01" "\x01", 5));
    WriteAll(run / "fnt(1x1).bin", "an older font\n");
    WriteAll(run / "flist.txt", "a.asm\r\n");
    WriteAll(run / "a.asm", ".code\r\nnop\r\n.data\r\ndb 0\r\nend\r\n");
    WriteAll(run / "asm_code.asm", "older code\n");
    WriteAll(run / "asm_data.asm", "older data\n");
    WriteAll(run / "p.bmp", Bmp(2, 24));
    WriteAll(run / "pbm.bmp", Bmp(2, 8));
    WriteAll(run / "bmdesc.txt", "1\nq.bmp 2 1\n");
    WriteAll(dir / "q.bmp", "an older picture\n");
    WriteAll(run / "biosfont.h", "an older header\n");
    // mkempty would make "x" and "1" from its input; arcmake would write c.cf again.
  }

  static Bytes Input(const std::string &tool) {
    if (tool == "arcmake") return "c.cf\n";
    if (tool == "mkempty") return "x\n1\n";
    return "";
  }

  Result Tool(const std::string &tool, const std::vector<std::string> &args) const {
    return RunArgs(tool, args, Input(tool), run);
  }

  // Every file under dir, by its path relative to dir.
  std::map<std::string, FileState> Snapshot() const {
    std::map<std::string, FileState> files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
      struct stat st;
      if (lstat(e.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      FileState f;
      f.bytes = ReadAll(e.path());
      f.ino = st.st_ino;
      f.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
      files[fs::relative(e.path(), dir).string()] = f;
    }
    return files;
  }

  Bytes Usage(const std::string &tool) const {
    Result r = Tool(tool, {"--help"});
    EXPECT_EQ(r.status, 0) << tool;
    return r.out;
  }
};

std::string Joined(const std::vector<std::string> &args) {
  std::string s;
  for (const std::string &a : args) s += " [" + a + "]";
  return s;
}

// Refused arguments: the first one a tool does not take is named, with control characters
// shown as \xHH, and the run ends before it touches anything.
TEST_F(ToolArgsTest, AnArgumentNotTakenIsRefusedAndNamed) {
  struct Case {
    const char *tool;  // null: every tool
    std::vector<std::string> args;
    std::string shown;  // the argument as the message shows it
  };
  const Case cases[] = {
      {nullptr, {"-x"}, "-x"},
      {nullptr, {"--bogus"}, "--bogus"},
      {nullptr, {"-H"}, "-H"},
      {nullptr, {"--help=yes"}, "--help=yes"},
      {nullptr, {"--"}, "--"},
      {nullptr, {""}, ""},
      {nullptr, {"a.txt"}, "a.txt"},
      {nullptr, {"-h", "extra"}, "extra"},
      {nullptr, {"extra", "--help"}, "extra"},
      {nullptr, {"--version", "-v"}, "-v"},
      {nullptr, {"a\x01" "b\x1b[2J\n"}, "a\\x01b\\x1b[2J\\x0a"},
      {nullptr, {"\x7f" "caf\xc3\xa9\t"}, "\\x7fcaf\xc3\xa9\\x09"},
      {"sheetpack", {"-u", "x"}, "x"},
      {"sheetpack", {"-U"}, "-U"},
      {"sheetpack", {"-uu"}, "-uu"},
      {"sheetpack", {"u"}, "u"},
      {"ROMGLYPH", {"--rom", "vgabios.bin", "more"}, "more"},
      {"ROMGLYPH", {"--rom=vgabios.bin"}, "--rom=vgabios.bin"},
      {"ROMGLYPH", {"-rom", "vgabios.bin"}, "-rom"},
  };
  const auto before = Snapshot();
  for (const char *tool : kTools) {
    const Bytes usage = Usage(tool);
    for (const Case &c : cases) {
      if (c.tool && std::string(c.tool) != tool) continue;
      SCOPED_TRACE(std::string(tool) + Joined(c.args));
      Result r = Tool(tool, c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string(tool) + ": unknown argument '" + c.shown + "'\n" + usage);
      EXPECT_EQ(r.out, "") << "a prompt or progress line was written";
      EXPECT_TRUE(Snapshot() == before) << "a file was made, replaced or changed";
    }
  }
}

TEST_F(ToolArgsTest, RomWithoutItsFileIsRefused) {
  const auto before = Snapshot();
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--rom"}, std::vector<std::string>{"--rom", "x.bin", "--rom"}}) {
    SCOPED_TRACE(Joined(args));
    Result r = Tool("ROMGLYPH", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ROMGLYPH: option --rom needs a file name\n" + Usage("ROMGLYPH"));
    EXPECT_TRUE(Snapshot() == before);
  }
}

// -h is --help wherever it stands, and --help is answered before --version; an answer touches
// no file either.
TEST_F(ToolArgsTest, HelpAndVersionAreAnsweredAndTouchNothing) {
  struct Case {
    const char *tool;  // null: every tool
    std::vector<std::string> args;
    bool help;  // the usage, else the version
  };
  const Case cases[] = {
      {nullptr, {"-h"}, true},
      {nullptr, {"-h", "-h"}, true},
      {nullptr, {"--version", "-h"}, true},
      {nullptr, {"--help", "--version"}, true},
      {nullptr, {"--version"}, false},
      {nullptr, {"--version", "--version"}, false},
      {"sheetpack", {"-u", "-h"}, true},
      {"sheetpack", {"--version", "-u"}, false},
      {"ROMGLYPH", {"--rom", "no.bin", "-h"}, true},
  };
  const auto before = Snapshot();
  for (const char *tool : kTools) {
    const Bytes usage = Usage(tool);
    EXPECT_EQ(usage.rfind(std::string("usage: ") + tool, 0), 0u) << usage;
    for (const Case &c : cases) {
      if (c.tool && std::string(c.tool) != tool) continue;
      SCOPED_TRACE(std::string(tool) + Joined(c.args));
      Result r = Tool(tool, c.args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      if (c.help) {
        EXPECT_EQ(r.out, usage);
      } else {
        EXPECT_EQ(r.out.rfind(std::string(tool) + " 1.", 0), 0u) << r.out;
      }
      EXPECT_TRUE(Snapshot() == before) << "a file was made, replaced or changed";
    }
  }
}

// Every line of every usage text fits an 80-column terminal: plain printable ASCII, no tab.
TEST_F(ToolArgsTest, UsageLinesFitEightyColumns) {
  for (const char *tool : kTools) {
    std::istringstream in(Usage(tool));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      EXPECT_LE(line.size(), 80u) << tool << " line " << n << ": " << line;
      for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << tool << " line " << n;
    }
    EXPECT_GE(n, 2) << tool;
  }
}

}  // namespace
