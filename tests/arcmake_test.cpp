// arcmake_test.cpp -- the archive packer run end to end: whole archives compared byte for
// byte, its dialogue, the DOS list rules, failures that keep an older archive, and its limits.
#include "tests/tools_fixture.h"

using namespace toolrun;

namespace {

const char kPrompt[] = "Podaj nazwe pliku cf:";

class ArcmakeTest : public ToolDir {
protected:
  Result Pack(const Bytes &list, const std::string &archive = "c.cf") {
    Write("FILELIST.TXT", list);
    return Run("arcmake", archive + "\n");
  }
  // No temporary file may be left beside the archive after any run.
  void ExpectOnly(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(dir), names);
  }
};

TEST_F(ArcmakeTest, TwoFilesMakeTheTwentySevenByteArchive) {
  Write("a", "abc");
  Write("bb", "12345");
  Result r = Pack("a\r\nbb\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kPrompt) + "1:a\n2:bb\n");
  Bytes want = Bytes("CF") + Le32(2) + Bytes("a", 2) + Le32(19) + Bytes("bb", 3) + Le32(22) + "abc12345";
  ASSERT_EQ(want.size(), 27u);
  EXPECT_EQ(Read("c.cf"), want);
  ExpectOnly({"FILELIST.TXT", "a", "bb", "c.cf"});
}

TEST_F(ArcmakeTest, ListShapes) {
  struct Case {
    const char *what;
    Bytes list;
    Bytes archive;   // expected bytes
    Bytes progress;  // expected standard output after the prompt
  };
  Write("a", "abc");
  Write("bb", "12345");
  Write("e", "");
  fs::create_directories(At("sub"));
  Write("sub/x", "Q");
  const Case cases[] = {
      {"empty list", "", Bytes("CF") + Le32(0), ""},
      {"last line without CR LF", "a\r\nbb", Bytes("CF") + Le32(2) + Bytes("a", 2) + Le32(19) + Bytes("bb", 3) + Le32(22) + "abc12345",
       "1:a\n2:bb\n"},
      // The character after each LF is taken as its partner: "xbb" is read as "bb".
      {"LF-only list loses a character", "a\nxbb\n",
       Bytes("CF") + Le32(2) + Bytes("a", 2) + Le32(19) + Bytes("bb", 3) + Le32(22) + "abc12345", "1:a\n2:bb\n"},
      {"empty file shares the next offset", "e\r\na\r\n",
       Bytes("CF") + Le32(2) + Bytes("e", 2) + Le32(18) + Bytes("a", 2) + Le32(18) + "abc", "1:e\n2:a\n"},
      {"blank lines name no file", "\r\na\r\n\r\n", Bytes("CF") + Le32(1) + Bytes("a", 2) + Le32(12) + "abc", "1:a\n"},
      {"path kept as the entry name", "sub/x\r\n", Bytes("CF") + Le32(1) + Bytes("sub/x", 6) + Le32(16) + "Q", "1:sub/x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(At("c.cf").c_str());
    Result r = Pack(c.list);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kPrompt + c.progress);
    EXPECT_EQ(Read("c.cf"), c.archive);
  }
}

TEST_F(ArcmakeTest, MissingThirdFileKeepsTheOldArchive) {
  Write("a", "abc");
  Write("bb", "12345");
  Write("c.cf", "old archive");
  Result r = Pack("a\r\nbb\r\nzz\r\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, std::string(kPrompt) + "1:a\n2:bb\n3:zz\nBrak:zz\n");
  EXPECT_EQ(Read("c.cf"), "old archive");
  ExpectOnly({"FILELIST.TXT", "a", "bb", "c.cf"});
}

// "Brak:" says a listed file is not there; a file that is there but cannot be opened -- no
// descriptor left -- gets its reason instead.
TEST_F(ArcmakeTest, OpenFailuresOtherThanMissingNameTheirReason) {
  Write("a", "abc");
  Write("FILELIST.TXT", "a\r\n");
  Write("c.cf", "old archive");
  // 0-2, the temporary archive and the list take five descriptors (a sanitizer runtime may
  // hold one more): at some limit the listed file gets none, and that is not "Brak:".
  bool seen = false;
  for (int n = 4; n <= 12 && !seen; n++) {
    SCOPED_TRACE(n);
    Write("c.cf", "old archive");
    std::string cmd = "cd '" + dir.string() + "' && printf 'c.cf\\n' | (ulimit -n " + std::to_string(n) + "; exec '" +
                      GRAPHER_BIN_DIR + "/arcmake') > out 2> err";
    int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    const Bytes out = Read("out"), err = Read("err");
    EXPECT_EQ(out.find("Brak:"), std::string::npos) << out;
    if (WEXITSTATUS(st) == 127) continue;  // too few for the loader: the tool never started
    if (WEXITSTATUS(st) == 0) break;
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(Read("c.cf"), "old archive");
    if (out == std::string(kPrompt) + "1:a\n") {
      EXPECT_EQ(err, "arcmake: cannot open a: Too many open files\n");
      seen = true;
    }
  }
  EXPECT_TRUE(seen) << "no descriptor limit made the listed file's open fail";
  fs::remove(At("out"));
  fs::remove(At("err"));
  ExpectOnly({"FILELIST.TXT", "a", "c.cf"});

  // An archive that cannot be made says why.
  Result r = Run("arcmake", "nodir/c.cf\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "arcmake: cannot create nodir/c.cf: No such file or directory\n");
}

// Temporary names are made by mkstemp: leftovers of earlier runs, however many, never stop one.
TEST_F(ArcmakeTest, LeftoversOfKilledRunsDoNotStopANewOne) {
  Write("a", "abc");
  Write("FILELIST.TXT", "a\r\n");
  for (int i = 0; i < 1000; i++) Write("arcmake.tmp" + std::to_string(i), "left over");
  Result r = Run("arcmake", "c.cf\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("c.cf"), Bytes("CF") + Le32(1) + Bytes("a", 2) + Le32(12) + "abc");
  EXPECT_EQ(Listing(dir).size(), 1003u);
}

TEST_F(ArcmakeTest, ArchiveNamePromptRules) {
  Write("a", "abc");
  Write("FILELIST.TXT", "a\r\n");
  // 255 characters is the longest name; a CR from a DOS console is not part of it.
  std::string longname(255, 'n');
  Result r = Run("arcmake", longname + "\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(longname), Bytes("CF") + Le32(1) + Bytes("a", 2) + Le32(12) + "abc");
  r = Run("arcmake", "dos.cf\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Exists("dos.cf"));
  ExpectOnly({"FILELIST.TXT", "a", "dos.cf", longname});

  // A longer name, or one a 0 byte would stop short, is refused, not cut into another file.
  const struct {
    const char *what;
    Bytes typed;
    const char *message;
  } refused[] = {
      {"256 characters", std::string(256, 'n') + "\n", "is longer than 255 characters"},
      {"261 characters", std::string(255, 'n') + "TAIL\r\n", "is longer than 255 characters"},
      {"a 0 byte", Bytes("c.cf\0.old\n", 10), "holds a 0 byte"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    r = Run("arcmake", c.typed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kPrompt);
    EXPECT_EQ(r.err, std::string("arcmake: the archive name on line 1 of standard input ") + c.message + "\n");
    ExpectOnly({"FILELIST.TXT", "a", "dos.cf", longname});
  }
}

TEST_F(ArcmakeTest, FailuresEndNonZeroAndWriteNothing) {
  Write("a", "abc");
  std::string tooLong = std::string(1024, 'x');
  // 1023 characters is the longest name: "./" repeated keeps it a real path.
  std::string longest;
  while (longest.size() < 1022) longest += "./";
  longest = longest.substr(0, 1022) + "a";
  ASSERT_EQ(longest.size(), 1023u);
  Bytes many, justEnough;
  for (int i = 0; i < 1025; i++) (i < 1024 ? justEnough : many) += "a\r\n";
  many = justEnough + many;
  fs::create_directories(At("big"));
  {
    std::ofstream f(At("big/huge"), std::ios::binary);
    f.seekp(8388608);
    f.put('z');  // 8388609 bytes: one over the copy buffer
  }
  {
    std::ofstream f(At("big/max"), std::ios::binary);
    f.seekp(8388607);
    f.put('z');  // exactly 8388608 bytes
  }
  struct Case {
    const char *what;
    Bytes list;
    bool haveList;
    std::string archiveName;
    bool ok;
  };
  const Case cases[] = {
      {"1024 entries fit", justEnough, true, "c.cf", true},
      {"1025 entries", many, true, "c.cf", false},
      {"name of 1023 characters fits", longest + "\r\n", true, "c.cf", true},
      {"name of 1024 characters", "a\r\n" + tooLong + "\r\n", true, "c.cf", false},
      {"name holding a 0 byte", Bytes("a\r\na\0b\r\n", 8), true, "c.cf", false},
      {"file of exactly 8 MiB fits", "big/max\r\n", true, "c.cf", true},
      {"file over 8 MiB", "a\r\nbig/huge\r\n", true, "c.cf", false},
      {"no list file", "", false, "c.cf", false},
      {"a folder listed", "a\r\nbig\r\n", true, "c.cf", false},
      {"archive cannot be created", "a\r\n", true, "nodir/c.cf", false},
      {"empty archive name", "a\r\n", true, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Write("c.cf", "old archive");
    if (c.haveList)
      Write("FILELIST.TXT", c.list);
    else
      std::remove(At("FILELIST.TXT").c_str());
    Result r = Run("arcmake", c.archiveName + "\n");
    if (c.ok) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(Read("c.cf").substr(0, 2), "CF");
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_FALSE(r.err.empty());
      EXPECT_EQ(Read("c.cf"), "old archive");
    }
    for (const std::string &n : Listing(dir)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
  // The 1024-entry archive: each entry 3 bytes, every name "a".
  Write("FILELIST.TXT", justEnough);
  ASSERT_EQ(Run("arcmake", "c.cf\n").status, 0);
  Bytes arc = Read("c.cf");
  EXPECT_EQ(Get32(arc, 2), 1024);
  EXPECT_EQ(arc.size(), 6u + 1024 * 6 + 1024 * 3);
  EXPECT_EQ(Get32(arc, 6 + 1023 * 6 + 2), 6 + 1024 * 6 + 1023 * 3);
}

// The list is read as it is used: 64 MiB of blank lines before a name need not fit in memory.
TEST_F(ArcmakeTest, EndlessListIsNotStored) {
  if (kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  Write("a", "abc");
  Write("FILELIST.TXT", Bytes(64 << 20, '\n') + "a\r\n");
  Result r = RunCapped("arcmake", "printf 'c.cf\\n'", 65536);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPrompt) + "1:a\n");
  EXPECT_EQ(Read("c.cf"), Bytes("CF") + Le32(1) + Bytes("a", 2) + Le32(12) + "abc");
}

}  // namespace
