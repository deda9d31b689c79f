// mkempty_test.cpp -- the empty file maker run end to end: the files left for a typed list of
// names, the 12-character cut, truncation, the "1" that ends the run and the failures.
#include "tests/tools_fixture.h"

#include <cctype>

using namespace toolrun;

namespace {

class MkemptyTest : public ToolDir {};

TEST_F(MkemptyTest, NamesUntilOne) {
  struct Case {
    const char *what;
    Bytes input;
    std::vector<std::string> files;  // all of them empty
  };
  const Case cases[] = {
      {"two names and 1", "one.txt\ntwo.dat\n1\n", {"1", "one.txt", "two.dat"}},
      {"12 characters and a CR", "abcdefghijkl\r\n1\n", {"1", "abcdefghijkl"}},
      {"CR LF lines and blank lines", "a.b\r\n\r\n\nc.d\r\n1\r\n", {"1", "a.b", "c.d"}},
      {"1 need not end the input", "x\n1\nnever\n", {"1", "x"}},
      {"1 with more after it is a name", "1x\n1\n", {"1", "1x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Result r = Run("mkempty", c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1k\n");
    EXPECT_EQ(Listing(dir), c.files);
    for (const std::string &f : c.files) EXPECT_EQ(fs::file_size(At(f)), 0u) << f;
  }
}

TEST_F(MkemptyTest, ExistingFileIsTruncated) {
  Write("keep.txt", "not empty at all");
  Result r = Run("mkempty", "keep.txt\n1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::file_size(At("keep.txt")), 0u);
}

TEST_F(MkemptyTest, EndsWithoutOneOrOnAnError) {
  struct Case {
    const char *what;
    Bytes input;
    std::vector<std::string> files;  // what stays
  };
  const Case cases[] = {
      {"input ends without 1", "a\nb\n", {"a", "b"}},
      {"nothing typed at all", "", {}},
      {"Ctrl-Z ends the input", "a\n\x1A" "1\n", {"a"}},
      {"a folder that does not exist", "a\nno/such\nb\n1\n", {"a"}},
      {"a folder in the way", "a\nsub\nb\n1\n", {"a", "sub"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    bool folder = std::find(c.files.begin(), c.files.end(), "sub") != c.files.end();
    if (folder) fs::create_directories(At("sub"));
    Result r = Run("mkempty", c.input);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "1k\n");
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(Listing(dir), c.files);
    if (std::string(c.input).find('/') != std::string::npos || folder) {
      size_t at = r.err.find("error ");  // names the error number
      ASSERT_NE(at, std::string::npos) << r.err;
      EXPECT_TRUE(std::isdigit((unsigned char)r.err[at + 6])) << r.err;
    }
  }
}

// A name is never cut into another one: a line over 12 characters is refused with its number.
TEST_F(MkemptyTest, LongNamesAreRefusedNotCut) {
  const struct {
    const char *what;
    Bytes input;
    int line;
    std::vector<std::string> files;  // made before the refusal
  } cases[] = {
      {"13 characters", "abcdefghijklm\n1\n", 1, {}},
      {"15 characters after a good name", "a\nabcdefghijklmno\r\n1\n", 2, {"a"}},
      {"a CR inside", "abcdefghijkl\rx\n1\n", 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Result r = Run("mkempty", c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1k\n");
    EXPECT_EQ(r.err, "mkempty: the name on line " + std::to_string(c.line) +
                         " of standard input is longer than 12 characters\n");
    EXPECT_EQ(Listing(dir), c.files);
  }
}

// A long name line is read no further than the refusal: 64 MiB typed on one line need not fit
// (and /dev/zero on standard input ends).
TEST_F(MkemptyTest, EndlessLineIsNotStored) {
  if (kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  Result r = RunCapped("mkempty", "printf 'abcdefghijkl'; head -c 67108864 /dev/zero | tr '\\000' m; printf '\\r\\n1\\r\\n'", 32768);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "1k\n");
  EXPECT_TRUE(Listing(dir).empty());
}

}  // namespace
