// asmsplit_test.cpp -- the assembly source splitter run end to end: both combined sources
// compared byte for byte for marker rules, DOS line ends, Ctrl-Z and section switches, and
// the incomplete outputs left by a missing file.
#include "tests/tools_fixture.h"

using namespace toolrun;

namespace {

// Every element, the last included, ends in CR LF, so the expected outputs below can be written as
// bare lines. Crlf({""}) is one blank line of two bytes, and an empty list gives no bytes at all.
Bytes Crlf(std::initializer_list<std::string> lines) {
  Bytes b;
  for (const std::string &l : lines) b += l + "\r\n";
  return b;
}

// These six lines open every expected code output, and the include line belongs to this half only.
// The outputs are compared whole, so changing a header line in the tool fails every case at once.
const Bytes kCodeHead = Crlf({".386", ".model flat,C", "", ".code", "", "include dpmi.inc"});
const Bytes kDataHead = Crlf({".386", ".model flat,C", "", ".data"});
// Closes each output once, after the last source. A source's own "end" line stops that source and
// is not copied, so this one comes from the tool.
const Bytes kEnd = Crlf({"end"});

// Adds nothing to ToolDir, but TEST_F takes the suite name from the class, so these tests are
// grouped and filtered under their own name.
class AsmsplitTest : public ToolDir {};

TEST_F(AsmsplitTest, CombinedSources) {
  struct Case {
    const char *what;
    Bytes list;
    // Name and content of each file to create. The list alone decides what is read: b.asm is
    // listed behind ';' and again behind Ctrl-Z but never created, so reading either entry would
    // fail the run.
    std::vector<std::pair<std::string, Bytes>> sources;
    Bytes code, data;  // between the headers and the closing "end"
  };
  // 45 characters over the 255 that are kept. The case expects those 45 to vanish, not to turn up
  // as a line of their own before "next".
  const std::string longLine(300, 'L');
  // Both outputs get a blank line and ";name" for each source, even when it has nothing for that
  // section. Literals are split after \x1A because a hex escape takes all hex digits that follow,
  // and the next letter, c or b, is one.
  const Case cases[] = {
      {"empty list", "", {}, "", ""},
      {"data, code, end and what follows",
       "s.asm\n",
       {{"s.asm", "dropped before a marker\n.data\nd1\nd2\n.code\nc1\nend\nafter end\n.data\nnot read\n"}},
       Crlf({"", ";s.asm", "c1"}),
       Crlf({"", ";s.asm", "d1", "d2"})},
      {"near-markers are plain lines",
       "s.asm\n",
       {{"s.asm", ".code\n.code \n.CODE\n .data\nEnd\nend \n.data\nx\n"}},
       Crlf({"", ";s.asm", ".code ", ".CODE", " .data", "End", "end "}),
       Crlf({"", ";s.asm", "x"})},
      {"switching sections keeps source order",
       "s.asm\n",
       {{"s.asm", ".code\nc1\n.data\nd1\n.code\nc2\nc3\n.data\nd2\n.code\nc4\n"}},
       Crlf({"", ";s.asm", "c1", "c2", "c3", "c4"}),
       Crlf({"", ";s.asm", "d1", "d2"})},
      {"CR LF source: markers still match, no CR kept",
       "s.asm\r\n",
       {{"s.asm", ".data\r\nd1\r\n.code\r\nc1\r\nend\r\nz\r\n"}},
       Crlf({"", ";s.asm", "c1"}),
       Crlf({"", ";s.asm", "d1"})},
      {"Ctrl-Z ends a source, even mid-line",
       "s.asm\nt.asm\n",
       {{"s.asm", ".code\nc1\nc2\x1A" "c3\nc4\n"}, {"t.asm", ".data\nd1\n\x1A.code\nlost\n"}},
       Crlf({"", ";s.asm", "c1", "c2", "", ";t.asm"}),
       Crlf({"", ";s.asm", "", ";t.asm", "d1"})},
      {"list comments, blank lines and Ctrl-Z",
       "; the sources\r\na.asm\r\n\r\n;b.asm\r\nc.asm\x1A" "b.asm\r\n",
       {{"a.asm", ".code\nA\n"}, {"c.asm", ".data\nC\n"}},
       Crlf({"", ";a.asm", "A", "", ";c.asm"}),
       Crlf({"", ";a.asm", "", ";c.asm", "C"})},
      {"last lines without a line end",
       "s.asm",
       {{"s.asm", ".code\nlast"}},
       Crlf({"", ";s.asm", "last"}),
       Crlf({"", ";s.asm"})},
      {"long lines keep 255 characters",
       "s.asm\n",
       {{"s.asm", ".data\n" + longLine + "\nnext\n"}},
       Crlf({"", ";s.asm"}),
       Crlf({"", ";s.asm", longLine.substr(0, 255), "next"})},
      {"blank source lines are copied",
       "s.asm\n",
       {{"s.asm", ".code\n\r\n\nx\n"}},
       Crlf({"", ";s.asm", "", "", "x"}),
       Crlf({"", ";s.asm"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, sources and outputs of the previous case would remain, and a run that wrote
    // nothing could be compared with old files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write("flist.txt", c.list);
    for (const auto &s : c.sources) Write(s.first, s.second);
    Result r = Run("asmsplit", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read("asm_code.asm"), kCodeHead + c.code + kEnd);
    EXPECT_EQ(Read("asm_data.asm"), kDataHead + c.data + kEnd);
  }
}

TEST_F(AsmsplitTest, MissingFilesWriteNothingAndKeepTheOldOutputs) {
  // No list, nothing before: no output is made at all.
  Result r = Run("asmsplit", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Brak:flist.txt\n");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{});

  // A good run, then one with a missing second source: the first run's pair stays whole.
  Write("a.asm", ".code\r\nA\r\n.data\r\nD\r\n");
  Write("b.asm", ".code\r\nB\r\n");
  Write("flist.txt", "a.asm\r\n");
  ASSERT_EQ(Run("asmsplit", "").status, 0);
  const Bytes code = Read("asm_code.asm"), data = Read("asm_data.asm");
  Write("flist.txt", "a.asm\r\nnone.asm\r\nb.asm\r\n");
  r = Run("asmsplit", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Brak:none.asm\n");
  EXPECT_EQ(Read("asm_code.asm"), code);
  EXPECT_EQ(Read("asm_data.asm"), data);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.asm", "asm_code.asm", "asm_data.asm", "b.asm", "flist.txt"}));

  // A source that is there but is no file says so, not "Brak:".
  fs::create_directories(At("sub.asm"));
  Write("flist.txt", "a.asm\r\nsub.asm\r\n");
  r = Run("asmsplit", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "asmsplit: sub.asm is not a file\n");
  EXPECT_EQ(Read("asm_code.asm"), code);
}

TEST_F(AsmsplitTest, AnOutputListedAsASourceIsRefused) {
  // A second run over *.asm would gather the old outputs into the new ones.
  Bytes big = ".code\r\n";
  // The 2000 lines come to 28890 bytes, so a shortened or partly rewritten output shows up in the
  // comparisons below.
  for (int i = 0; i < 2000; i++) big += "mov eax, " + std::to_string(i) + "\r\n";
  Write("big.asm", big);
  Write("flist.txt", "big.asm\r\n");
  ASSERT_EQ(Run("asmsplit", "").status, 0);
  const Bytes code = Read("asm_code.asm"), data = Read("asm_data.asm");
  // The second list spells the output with a leading "./", so comparing the listed text with the
  // output names would not be enough. In both, a good source comes first.
  const char *lists[] = {"big.asm\r\nasm_code.asm\r\n", "big.asm\r\n./asm_data.asm\r\n"};
  for (const char *list : lists) {
    SCOPED_TRACE(list);
    Write("flist.txt", list);
    Result r = Run("asmsplit", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is an output and cannot be a source"), std::string::npos) << r.err;
    EXPECT_EQ(Read("asm_code.asm"), code);
    EXPECT_EQ(Read("asm_data.asm"), data);
  }
}

TEST_F(AsmsplitTest, OutputThatCannotBeCreated) {
  // With an empty list no source can fail, which leaves the blocked output as the cause of the
  // status.
  Write("flist.txt", "");
  for (const char *blocked : {"asm_code.asm", "asm_data.asm"}) {
    SCOPED_TRACE(blocked);
    // Each pass blocks one output with a directory. Both names are cleared first, or the directory
    // of the first pass would still block the second.
    fs::remove_all(At("asm_code.asm"));
    fs::remove_all(At("asm_data.asm"));
    fs::create_directories(At(blocked));
    Result r = Run("asmsplit", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_directory(At(blocked)));
  }
}

// A line is read only as far as it is kept: a source line of 64 MiB must not need 64 MiB.
TEST_F(AsmsplitTest, EndlessLineIsNotStored) {
  if (kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  Write("flist.txt", "s.asm\r\n");
  // A line of 64 MiB of 0 bytes: the source a sparse file, so the test writes next to nothing.
  Write("s.asm", ".code\r\n");
  fs::resize_file(At("s.asm"), 7 + (64 << 20));
  { std::ofstream(At("s.asm"), std::ios::binary | std::ios::app) << "\r\nc2\r\nend\r\n"; }
  Result r = RunCapped("asmsplit", "true", 32768);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("asm_code.asm"), kCodeHead + Crlf({"", ";s.asm", std::string(255, '\0'), "c2"}) + kEnd);
  EXPECT_EQ(Read("asm_data.asm"), kDataHead + Crlf({"", ";s.asm"}) + kEnd);
}

}  // namespace
