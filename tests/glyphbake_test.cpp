// glyphbake_test.cpp -- the font compiler run end to end: whole font files compared byte for
// byte, the glyph-order rule for capitals, the size limit and inputs that must write nothing.
#include "tests/tools_fixture.h"

using namespace toolrun;

namespace {

// A font source: count, codes, w, h, then the glyph bytes (glyph g filled with g + 1 ... so
// every byte tells where it came from).
Bytes Source(const Bytes &codes, int w, int h, long glyphBytes = -1) {
  Bytes b;
  b += (char)codes.size();
  b += codes;
  b += (char)w;
  b += (char)h;
  long n = glyphBytes < 0 ? (long)w * h * (long)codes.size() : glyphBytes;
  for (long i = 0; i < n; i++) b += (char)(i * 13 + 7);
  return b;
}

Bytes Table(std::initializer_list<std::pair<int, int>> entries) {
  Bytes t(256, '\xFF');
  for (auto e : entries) t[e.first] = (char)e.second;
  return t;
}

class GlyphbakeTest : public ToolDir {};

TEST_F(GlyphbakeTest, CompiledFilesByteForByte) {
  struct Case {
    const char *what;
    Bytes source;
    const char *outName;
    Bytes table;
    size_t size;
  };
  const Case cases[] = {
      {"three glyphs of 8x8", Source("AB1", 8, 8), "fnt(8x8).bin", Table({{65, 0}, {97, 0}, {66, 1}, {98, 1}, {49, 2}}), 449},
      {"no glyphs", Source("", 5, 7), "fnt(5x7).bin", Table({}), 257},
      // A later glyph takes over: a then A maps both to A; A then a keeps a of its own.
      {"lower case listed first", Source("aA", 2, 3), "fnt(2x3).bin", Table({{65, 1}, {97, 1}}), 257 + 12},
      {"capital listed first", Source("Aa", 2, 3), "fnt(2x3).bin", Table({{65, 0}, {97, 1}}), 257 + 12},
      {"codes outside A-Z keep to themselves", Source(Bytes("\xC8Z[@z", 5), 1, 1), "fnt(1x1).bin",
       Table({{200, 0}, {90, 1}, {122, 4}, {91, 2}, {64, 3}}), 257 + 5},
      {"w*h*n of exactly 65536", Source("ABCD", 128, 128), "fnt(128x128).bin", Table({{65, 0}, {97, 0}, {66, 1}, {98, 1}, {67, 2}, {99, 2}, {68, 3}, {100, 3}}),
       257 + 65536},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write("font.bin", c.source + "trailing bytes are not glyphs");
    Result r = Run("glyphbake", "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    int n = (unsigned char)c.source[0];
    Bytes want = Bytes(1, (char)n) + c.table + c.source.substr(3 + n);
    ASSERT_EQ(want.size(), c.size);
    EXPECT_TRUE(Read(c.outName) == want);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{c.outName, "font.bin"}));
  }
}

TEST_F(GlyphbakeTest, A255GlyphFontOf16x16Fits) {
  Bytes codes;
  for (int i = 0; i < 255; i++) codes += (char)i;
  Write("font.bin", Source(codes, 16, 16));
  ASSERT_EQ(Run("glyphbake", "").status, 0);
  Bytes f = Read("fnt(16x16).bin");
  ASSERT_EQ(f.size(), 1u + 256 + 65280);
  EXPECT_EQ((unsigned char)f[0], 255);
  EXPECT_EQ((unsigned char)f[1 + 'A'], 'A');
  EXPECT_EQ((unsigned char)f[1 + 'a'], 'a');  // a is listed after A, so it keeps its own glyph
  EXPECT_EQ((unsigned char)f[1 + 255], 255);
  EXPECT_EQ(f.substr(257), Source(codes, 16, 16).substr(3 + 255));
}

TEST_F(GlyphbakeTest, BadInputsWriteNothing) {
  struct Case {
    const char *what;
    bool haveSource;
    Bytes source;
  };
  const Case cases[] = {
      {"no font.bin", false, ""},
      {"empty font.bin", true, ""},
      {"ends inside the codes", true, Bytes("\x03" "AB", 3)},
      {"ends before the height", true, Bytes("\x01" "A\x08", 3)},
      {"ends inside the glyphs", true, Source("AB", 8, 8, 127)},
      {"w*h*n over 65536", true, Source("ABCD", 128, 129)},
      {"w*h*n far over 65536", true, Source("ABCDEFGH", 255, 255)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.haveSource) Write("font.bin", c.source);
    Result r = Run("glyphbake", "");
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(Listing(dir), c.haveSource ? std::vector<std::string>{"font.bin"} : std::vector<std::string>{});
  }
}

TEST_F(GlyphbakeTest, OutputThatCannotBeCreated) {
  Write("font.bin", Source("A", 8, 8));
  fs::create_directories(At("fnt(8x8).bin"));  // a folder in the way
  Result r = Run("glyphbake", "");
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(r.err.empty());
  EXPECT_TRUE(fs::is_directory(At("fnt(8x8).bin")));
}

TEST_F(GlyphbakeTest, ExistingOutputIsReplaced) {
  Write("fnt(8x8).bin", Bytes(1000, 'x'));
  Write("font.bin", Source("A", 8, 8));
  ASSERT_EQ(Run("glyphbake", "").status, 0);
  EXPECT_EQ(Read("fnt(8x8).bin").size(), 1u + 256 + 64);
}

// Only as much of font.bin is read as a font can use: an endless source is not stored whole.
TEST_F(GlyphbakeTest, EndlessSourceIsNotStored) {
  if (kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  // 64 MiB past the glyph: a sparse file, so the test writes next to nothing.
  Write("font.bin", "\001A\001\001G");
  fs::resize_file(At("font.bin"), 64 << 20);
  Result r = RunCapped("glyphbake", "true", 32768);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Read("fnt(1x1).bin") == Bytes(1, 1) + Table({{65, 0}, {97, 0}}) + "G");
}

}  // namespace
