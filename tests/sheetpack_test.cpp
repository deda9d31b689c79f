// sheetpack_test.cpp -- the bitmap sheet packer run end to end: exact sheets and descriptions,
// the unpacked 8-bit pictures, a round trip through ImageMagick, and every refused input.
#include "tests/tools_fixture.h"

#include <array>
#include <functional>

using namespace toolrun;

namespace {

using RGB = std::array<int, 3>;
using PixelFn = std::function<RGB(int x, int y)>;  // y = 0 is the top row

// A 24-bit bottom-up bitmap; `fill` goes into the row fill bytes so a reader that does not
// skip them shows it.  A `headerSize` over 40 gives a larger information header.  The files
// here are written and read at the format's own offsets, apart from the tool's names.
Bytes Make24(int w, int h, const PixelFn &px, char fill = '\x5A', unsigned headerSize = 40) {
  // The pixel offset follows from the header size: 14 + 40 = 54 for the usual header, 14 + 108 =
  // 122 for the larger one. The extra header bytes stay zero.
  unsigned offset = 14 + headerSize;
  // Bitmap rows are rounded up to a multiple of four bytes. With w = 10 the 30 colour bytes take a
  // 32-byte row, which leaves two fill bytes.
  int stride = (w * 3 + 3) & ~3;
  Bytes b(offset, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, offset + stride * h);
  Put32(b, 10, offset);
  Put32(b, 14, headerSize);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, stride * h);
  Put32(b, 46, 77);  // a colours-used value the sheet must not inherit
  // The file stores the bottom row first while `px` counts from the top, so r runs downwards from
  // h - 1.
  for (int r = h - 1; r >= 0; r--) {
    for (int x = 0; x < w; x++) {
      RGB c = px(x, r);
      b += (char)c[2];
      b += (char)c[1];
      b += (char)c[0];
    }
    b += Bytes(stride - w * 3, fill);
  }
  return b;
}

// An uncompressed 8-bit sheet with `used` palette entries stored (0 = all 256).
Bytes Make8(int w, int h, const std::vector<RGB> &pal, unsigned used, const std::vector<unsigned char> &topDown) {
  // A stored count of 0 stands for the full 256 entries. The header keeps the raw `used`, and this
  // expanded count sizes the table: 16 entries put the pixels at 54 + 64 = 118.
  unsigned entries = used ? used : 256;
  unsigned offset = 54 + entries * 4;
  int stride = (w + 3) & ~3;
  Bytes b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, offset + stride * h);
  Put32(b, 10, offset);
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 34, stride * h);
  Put32(b, 38, 2835);
  Put32(b, 42, 2835);
  Put32(b, 46, used);
  Put32(b, 50, used);
  for (unsigned i = 0; i < entries; i++) {
    // Entries past the end of `pal` are stored as black, so a caller that does not care about
    // colours can pass a single one.
    RGB c = i < pal.size() ? pal[i] : RGB{0, 0, 0};
    b += (char)c[2];
    b += (char)c[1];
    b += (char)c[0];
    b += '\0';
  }
  for (int r = h - 1; r >= 0; r--) {
    for (int x = 0; x < w; x++) b += (char)topDown[r * w + x];
    b += Bytes(stride - w, '\0');
  }
  return b;
}

// The colour at (x, y) of a 24-bit file, y = 0 at the top.
RGB Pixel24(const Bytes &b, int x, int y) {
  int w = Get32(b, 18), h = Get32(b, 22), stride = (w * 3 + 3) & ~3;
  // The row is flipped because the file is bottom-up. In a 32 x 20 sheet (10, 15) lies in file row
  // 4, at 54 + 4 * 96 + 30 = 468. The height must be positive.
  size_t at = Get32(b, 10) + (size_t)(h - 1 - y) * stride + x * 3;
  return {(unsigned char)b[at + 2], (unsigned char)b[at + 1], (unsigned char)b[at]};
}

// Few enough colours together (100 + 35 + 96) for a 256-colour palette to hold them all.
RGB PatternA(int x, int y) { return {x * 25, (y / 2) * 24, 200}; }
// Blue is different for each pixel of the 7 x 5 picture, running from 7 to 7 + 6 + 28 = 41, so a
// shifted row or column changes the bytes.
RGB PatternB(int x, int y) { return {255, 130, 7 + x + y * 7}; }
// For x below 12 and y below 8 each channel stays within a byte: the exclusive-or stays under 256,
// green ends at 35 and blue at 210. Green fixes x and blue fixes y, so no two pixels are alike.
RGB PatternC(int x, int y) { return {(x * 21) ^ (y * 31), 255 - x * 20, y * 30}; }

// The base SetUp has to run first, because `work` is built from `dir`. Keeping the two folders
// apart lets a test list the sources and the unpacked pictures separately.
class SheetpackTest : public ToolDir {
protected:
  fs::path work;  // where the pictures are; the unpacked files land in its parent, `dir`
  void SetUp() override {
    ToolDir::SetUp();
    work = dir / "w";
    fs::create_directories(work);
  }
  void Put(const std::string &name, const Bytes &b) { WriteAll(work / name, b); }
  Bytes Get(const std::string &name) { return ReadAll(work / name); }
  Result Sheet(const std::string &args = "") { return Run("sheetpack", "", args, work); }

  void PutThree() {
    Put("a.bmp", Make24(10, 20, PatternA));
    Put("b.bmp", Make24(7, 5, PatternB));
    // The 108-byte header makes a reader that assumes pixels at byte 54 go wrong.
    Put("c.bmp", Make24(12, 8, PatternC, '\x33', 108));
  }
};

// The whole sheet as it must come out of three pictures of 10x20, 7x5 and 12x8.
TEST_F(SheetpackTest, PackLaysPicturesSideBySideAtTheBottom) {
  PutThree();
  Result r = Sheet();
  ASSERT_EQ(r.status, 0) << r.err;
  // The widths add up to 10 + 7 + 12 = 29, rounded up to 32; the height is that of the tallest
  // picture.
  EXPECT_EQ(r.out, "w=32,h=20\n");
  EXPECT_EQ(Get("bmdesc.txt"), "3\na.bmp 10 20\nb.bmp 7 5\nc.bmp 12 8\n");

  // Starting from zeros means that every header field not set below must be zero in the sheet,
  // including the colours-used field at 46, where the inputs carry 77.
  Bytes want(54, '\0');
  want[0] = 'B';
  want[1] = 'M';
  Put32(want, 2, 32 * 20 * 3 + 54);
  Put32(want, 10, 54);
  Put32(want, 14, 40);
  Put32(want, 18, 32);
  Put32(want, 22, 20);
  Put16(want, 26, 1);
  Put16(want, 28, 24);
  Put32(want, 34, 32 * 20 * 3);
  // Row 0 of the file is the bottom of the sheet, where all three pictures stand. What lies above
  // the shorter two, and the last three columns, stays black. A row is 96 bytes, so it needs no
  // fill.
  for (int fileRow = 0; fileRow < 20; fileRow++) {
    for (int x = 0; x < 32; x++) {
      RGB c{0, 0, 0};
      if (x < 10)
        c = PatternA(x, 19 - fileRow);
      else if (x < 17 && fileRow < 5)
        c = PatternB(x - 10, 4 - fileRow);
      else if (x >= 17 && x < 29 && fileRow < 8)
        c = PatternC(x - 17, 7 - fileRow);
      for (int k : {2, 1, 0}) want += (char)(c[k] & 0xFC);
    }
  }
  Bytes got = Get("pbm.bmp");
  EXPECT_EQ(got.size(), want.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files' binary contents.
  EXPECT_TRUE(got == want) << "sheet bytes differ";
  // (255, 130, 7) keeps six bits a channel.
  EXPECT_EQ(Pixel24(got, 10, 15), (RGB{252, 128, 4}));
}

TEST_F(SheetpackTest, RowFillsOfEveryWidthAreSkipped) {
  // Three bytes a pixel give these widths 1, 2, 3 and 0 fill bytes in turn, so every possible row
  // ending is met.
  for (int w : {5, 6, 7, 8}) {
    SCOPED_TRACE(w);
    fs::remove_all(work);
    fs::create_directories(work);
    // At width 8 the last red is 280, stored as the byte 24; the expected 280 & 0xFC is 24 too, so
    // the mask also covers the wrap.
    Put("p.bmp", Make24(w, 3, [](int x, int y) { return RGB{x * 40, y * 80, 4}; }, '\xFF'));
    ASSERT_EQ(Sheet().status, 0);
    Bytes sheet = Get("pbm.bmp");
    int W = (w + 3) & ~3;
    ASSERT_EQ(Get32(sheet, 18), W);
    ASSERT_EQ(sheet.size(), 54u + W * 3 * 3);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < W; x++)
        EXPECT_EQ(Pixel24(sheet, x, y), x < w ? (RGB{(x * 40) & 0xFC, (y * 80) & 0xFC, 4}) : (RGB{0, 0, 0}))
            << x << "," << y;
  }
}

TEST_F(SheetpackTest, EmptyDirectoryAndOldSheet) {
  // An old sheet is passed over by the scan, so it never packs itself, and then replaced.
  Put("pbm.bmp", Make24(4, 4, PatternA));
  Result r = Sheet();
  EXPECT_EQ(r.status, 0);
  // The height tells the two cases apart: the old sheet is also 4 wide, but it would have given
  // h=4 and a count of 1 if it had been packed.
  EXPECT_EQ(r.out, "w=4,h=0\n");
  EXPECT_EQ(Get("bmdesc.txt"), "0\n");
  Bytes sheet = Get("pbm.bmp");
  EXPECT_EQ(sheet.size(), 54u);
  EXPECT_EQ(Get32(sheet, 18), 4);
  EXPECT_EQ(Get32(sheet, 22), 0);
  EXPECT_EQ(Get32(sheet, 2), 54);
}

// A pack that fails keeps the sheet and description of the last good one.
TEST_F(SheetpackTest, FailedPackKeepsTheOldSheetAndDescription) {
  PutThree();
  ASSERT_EQ(Sheet().status, 0);
  const Bytes sheet = Get("pbm.bmp"), desc = Get("bmdesc.txt");
  // The picture itself is good and only its name is refused: description fields are separated by
  // blanks, so a blank in a name would make the line ambiguous.
  Put("with space.bmp", Make24(4, 4, PatternA));
  Result r = Sheet();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Get("pbm.bmp"), sheet);
  EXPECT_EQ(Get("bmdesc.txt"), desc);
  // The full listing also shows that the failed run left no temporary file behind.
  EXPECT_EQ(Listing(work), (std::vector<std::string>{"a.bmp", "b.bmp", "bmdesc.txt", "c.bmp", "pbm.bmp", "with space.bmp"}));
}

TEST_F(SheetpackTest, OtherArgumentChangesNothing) {
  PutThree();
  Result r = Sheet("-x");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(Listing(work), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

TEST_F(SheetpackTest, ScanRules) {
  // There are two kinds of failure here. An unusable picture is skipped and the rest are still
  // packed, with a non-zero status; an unacceptable name stops the whole pack, even beside a good
  // file, and nothing is written.
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, Bytes>> files;
    int status;             // 0, or non-zero (any)
    const char *desc;       // expected bmdesc.txt, or null when nothing may be written
  };
  Bytes ok = Make24(2, 2, PatternA);
  Bytes eight = Make8(4, 1, {{1, 2, 3}}, 0, {0, 0, 0, 0});
  Bytes rle = ok;
  Put32(rle, 30, 1);
  // The rows of a 2 x 2 picture end in two fill bytes, so the byte cut off is only fill. The
  // picture still counts as short.
  Bytes shortFile = ok.substr(0, ok.size() - 1);
  Bytes topDown = ok;
  // A negative height marks a bitmap stored top row first.
  Put32(topDown, 22, (unsigned long)-2);
  // The four characters of ".bmp" count: 59 + 4 = 63 is the longest name accepted, 60 + 4 = 64 is
  // refused.
  std::string name63 = std::string(59, 'n') + ".bmp", name64 = std::string(60, 'n') + ".bmp";
  const Case cases[] = {
      {"extension in any case", {{"UP.BMP", ok}, {"mid.Bmp", ok}, {"note.txt", ok}}, 0, "2\nUP.BMP 2 2\nmid.Bmp 2 2\n"},
      {"8-bit input skipped", {{"a.bmp", ok}, {"e.bmp", eight}}, 1, "1\na.bmp 2 2\n"},
      {"compressed input skipped", {{"a.bmp", ok}, {"r.bmp", rle}}, 1, "1\na.bmp 2 2\n"},
      {"short input skipped", {{"a.bmp", ok}, {"s.bmp", shortFile}}, 1, "1\na.bmp 2 2\n"},
      {"top-down input skipped", {{"a.bmp", ok}, {"t.bmp", topDown}}, 1, "1\na.bmp 2 2\n"},
      {"not a bitmap skipped", {{"a.bmp", ok}, {"x.bmp", "hello"}}, 1, "1\na.bmp 2 2\n"},
      {"name of 63 characters", {{name63, ok}}, 0, nullptr},
      {"name of 64 characters", {{"a.bmp", ok}, {name64, ok}}, 1, nullptr},
      {"name with a blank", {{"a b.bmp", ok}}, 1, nullptr},
      {"name with a backslash", {{"a.bmp", ok}, {"c\\d.bmp", ok}}, 1, nullptr},
      {"name with a colon", {{"c:d.bmp", ok}}, 1, nullptr},
      {"name with two dots", {{"a..b.bmp", ok}}, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty folder, or the pictures and description of the one before would be
    // packed or mistaken for its result.
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto &f : c.files) Put(f.first, f.second);
    Result r = Sheet();
    if (c.status == 0)
      EXPECT_EQ(r.status, 0) << r.err;
    else {
      EXPECT_NE(r.status, 0);
      EXPECT_FALSE(r.err.empty());
    }
    // A null `desc` with status 0 occurs only for the 63-character name, whose expected text is
    // built from `name63` in the last branch.
    if (c.desc)
      EXPECT_EQ(Get("bmdesc.txt"), c.desc);
    else if (c.status != 0) {
      EXPECT_FALSE(fs::exists(work / "bmdesc.txt"));
      EXPECT_FALSE(fs::exists(work / "pbm.bmp"));
    } else
      EXPECT_EQ(Get("bmdesc.txt"), "1\n" + name63 + " 2 2\n");
  }
}

TEST_F(SheetpackTest, MoreThan1024PicturesIsRefused) {
  Bytes tiny = Make24(1, 1, PatternA);
  char name[32];
  // Names p0000 to p1024 make 1025 pictures, one over the limit. Removing the last one below
  // leaves exactly 1024, which must pass.
  for (int i = 0; i < 1025; i++) {
    std::snprintf(name, sizeof name, "p%04d.bmp", i);
    Put(name, tiny);
  }
  Result r = Sheet();
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(work / "bmdesc.txt"));
  EXPECT_FALSE(fs::exists(work / "pbm.bmp"));
  fs::remove(work / "p1024.bmp");
  r = Sheet();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "w=1024,h=1\n");
}

// A picture whose rows are all there (a sparse file) but whose sheet would not fit the
// 32-bit size fields of a bitmap.
TEST_F(SheetpackTest, SheetOverTheBitmapSizeLimitIsRefused) {
  // A row is 240000 bytes, already a multiple of four, and 10000 of them pass 2147483647, the
  // largest signed 32-bit number.
  const int w = 80000, h = 10000;  // 2.4e9 bytes of rows
  Bytes head = Make24(1, 1, PatternA).substr(0, 54);
  Put32(head, 18, w);
  Put32(head, 22, h);
  {
    // The stream lives in its own block so that it is closed, and the file complete, before the
    // packer runs.
    std::ofstream f(work / "huge.bmp", std::ios::binary);
    f.write(head.data(), 54);
    // Writing only the last byte gives the file its full length without storing the rows. The cast
    // comes before the multiplication because 80000 * 3 * 10000 does not fit an int.
    f.seekp(54 + (std::streamoff)w * 3 * h - 1);
    f.put('\0');
  }
  Result r = Sheet();
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(r.err.empty());
  EXPECT_FALSE(fs::exists(work / "pbm.bmp"));
  EXPECT_FALSE(fs::exists(work / "bmdesc.txt"));
}

// A hand-made 8-bit sheet: the unpacked files' exact bytes.
TEST_F(SheetpackTest, UnpackWritesEachPictureWithTheSheetPalette) {
  const int W = 32, H = 20;
  std::vector<unsigned char> px(W * H);
  // Seven has no common factor with 256, so any 256 pixels in a row are all different and a
  // picture cut at the wrong place shows.
  for (int i = 0; i < W * H; i++) px[i] = (unsigned char)(i * 7 + 3);
  std::vector<RGB> pal;
  for (int i = 0; i < 256; i++) pal.push_back({i, 255 - i, (i * 3) & 255});
  Bytes sheet = Make8(W, H, pal, 0, px);
  Put("pbm.bmp", sheet);
  Put("bmdesc.txt", "3\na.bmp 10 20\nb.bmp 7 5\nc.bmp 12 8\n");
  Result r = Sheet("-u");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n../a.bmp 10 20\n../b.bmp 7 5\n../c.bmp 12 8\n");
  struct Pic {
    const char *name;
    int x0, w, h;
  } pics[] = {{"a.bmp", 0, 10, 20}, {"b.bmp", 10, 7, 5}, {"c.bmp", 17, 12, 8}};
  for (const Pic &p : pics) {
    SCOPED_TRACE(p.name);
    int R = (p.w + 3) & ~3;
    // The expected header begins as a copy of the sheet's, so the fields not replaced below, such
    // as the resolution, must carry over. The pixels start at 54 + 256 * 4 = 1078.
    Bytes want = sheet.substr(0, 54);
    Put32(want, 2, R * p.h + 1078);
    Put32(want, 10, 1078);
    Put32(want, 18, p.w);
    Put32(want, 22, p.h);
    Put32(want, 34, R * p.h);
    Put32(want, 46, 0);
    Put32(want, 50, 0);
    want += sheet.substr(54, 1024);
    for (int fileRow = 0; fileRow < p.h; fileRow++) {
      // File row 0 of a picture is sheet row H - 1 whatever the picture's height, since all
      // pictures stand on the bottom edge.
      for (int x = 0; x < p.w; x++) want += (char)px[(H - 1 - fileRow) * W + p.x0 + x];
      want += Bytes(R - p.w, '\0');
    }
    EXPECT_TRUE(Read(p.name) == want);
    EXPECT_EQ(Read(p.name).size(), want.size());
  }
}

TEST_F(SheetpackTest, ShortPaletteIsReadWithItsEntriesAndZeros) {
  std::vector<RGB> pal;
  for (int i = 0; i < 16; i++) pal.push_back({i * 16, 8, 255 - i});
  Put("pbm.bmp", Make8(4, 2, pal, 16, {0, 1, 2, 3, 15, 14, 13, 12}));
  Put("bmdesc.txt", "1\nq.bmp 3 2\n");
  ASSERT_EQ(Sheet("-u").status, 0);
  Bytes q = Read("q.bmp");
  ASSERT_EQ(q.size(), 1078u + 8);
  // The sheet says 16 colours used, but the unpacked file always holds 256 entries, so its count
  // goes back to 0.
  EXPECT_EQ(Get32(q, 46), 0);
  for (int i = 0; i < 256; i++) {
    Bytes entry = q.substr(54 + i * 4, 4);
    Bytes want = i < 16 ? Bytes{(char)(255 - i), 8, (char)(i * 16), 0} : Bytes(4, '\0');
    EXPECT_EQ(entry, want) << i;
  }
  // The bottom row comes first, cut to three pixels and filled to four bytes. The explicit length
  // is needed because the literal contains zero bytes, where the string would otherwise end.
  EXPECT_EQ(q.substr(1078), Bytes("\x0F\x0E\x0D\0\0\x01\x02\0", 8));
}

TEST_F(SheetpackTest, UnpackRefusals) {
  std::vector<unsigned char> px(8 * 4, 1);
  Bytes good = Make8(8, 4, {{9, 9, 9}}, 0, px);
  Bytes deep = Make24(8, 4, PatternA);  // the sheet left unconverted
  Bytes rle = good;
  Put32(rle, 30, 1);
  // Rows of width 8 have no fill, so the missing byte is a real pixel, the last of the top row.
  Bytes cut = good.substr(0, good.size() - 1);
  struct Case {
    const char *what;
    Bytes sheet, desc;
  };
  // In the right-edge case a.bmp alone would fit and only 5 + 4 = 9 passes the width of 8. As no
  // a.bmp may appear, the whole description has to be checked before the first file is written.
  const Case cases[] = {
      {"sheet not converted", deep, "1\na.bmp 2 2\n"},
      {"compressed sheet", rle, "1\na.bmp 2 2\n"},
      {"sheet shorter than its rows", cut, "1\na.bmp 2 2\n"},
      {"picture past the right edge", good, "2\na.bmp 5 2\nb.bmp 4 2\n"},
      {"picture taller than the sheet", good, "1\na.bmp 2 5\n"},
      {"zero width", good, "1\na.bmp 0 2\n"},
      {"count over 1024", good, "1025\na.bmp 1 1\n"},
      {"count larger than the lines", good, "2\na.bmp 1 1\n"},
      {"name of 64 characters", good, "1\n" + std::string(64, 'n') + " 1 1\n"},
      {"parent folder", good, "1\n../x.bmp 1 1\n"},
      {"dots alone", good, "1\n.. 1 1\n"},
      {"slash", good, "1\nsub/x.bmp 1 1\n"},
      {"backslash", good, "1\nsub\\x.bmp 1 1\n"},
      {"drive", good, "1\nc:x.bmp 1 1\n"},
      {"absolute", good, "1\n/tmp/x.bmp 1 1\n"},
  };
  // The folders are not cleared between cases: both inputs are overwritten, and the listings below
  // prove that a refusal left nothing else.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Put("pbm.bmp", c.sheet);
    Put("bmdesc.txt", c.desc);
    Result r = Sheet("-u");
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"w"});
    EXPECT_EQ(Listing(work), (std::vector<std::string>{"bmdesc.txt", "pbm.bmp"}));
  }
  // The same sheet with a description that fits is cut.
  Put("pbm.bmp", good);
  // This fits with nothing to spare: 5 + 3 fills the width of 8 and b.bmp takes the full height of
  // 4.
  Put("bmdesc.txt", "2\na.bmp 5 2\nb.bmp 3 4\n");
  EXPECT_EQ(Sheet("-u").status, 0);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.bmp", "b.bmp", "w"}));
}

// The whole road: pack, convert with ImageMagick to a shared 256-colour palette, unpack.
TEST_F(SheetpackTest, RoundTripThroughImageMagick) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  PutThree();
  ASSERT_EQ(Sheet().status, 0);
  // The conversion replaces the sheet in place. The pictures hold at most 231 colours, 232 with
  // the black background, so 256 are enough.
  std::string cmd = "cd '" + work.string() +
                    "' && convert pbm.bmp -colors 256 -type Palette -compress none BMP3:pbm.bmp";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Bytes sheet = Get("pbm.bmp");
  ASSERT_EQ(Get16(sheet, 28), 8u);
  ASSERT_EQ(Get32(sheet, 30), 0);
  Result r = Sheet("-u");
  ASSERT_EQ(r.status, 0) << r.err;

  unsigned used = Get32(sheet, 46) ? Get32(sheet, 46) : 256;
  // The palette is found through the stored header size, since the converter chooses the header. A
  // shorter palette is padded with zeros to 1024 bytes, the form the unpacked files have.
  Bytes sheetPal = sheet.substr(14 + Get32(sheet, 14), used * 4) + Bytes((256 - used) * 4, '\0');
  struct Pic {
    const char *name;
    int w, h;
    RGB (*fn)(int, int);
  } pics[] = {{"a.bmp", 10, 20, PatternA}, {"b.bmp", 7, 5, PatternB}, {"c.bmp", 12, 8, PatternC}};
  for (const Pic &p : pics) {
    SCOPED_TRACE(p.name);
    Bytes f = Read(p.name);
    int R = (p.w + 3) & ~3;
    ASSERT_EQ(f.size(), 1078u + R * p.h);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(Get16(f, 28), 8u);
    EXPECT_EQ(Get32(f, 30), 0);
    EXPECT_EQ(Get32(f, 18), p.w);
    EXPECT_EQ(Get32(f, 22), p.h);
    EXPECT_EQ(Get32(f, 10), 1078);
    EXPECT_EQ(Get32(f, 2), (long)f.size());
    EXPECT_TRUE(f.substr(54, 1024) == sheetPal) << "palette differs from the sheet's";
    for (int y = 0; y < p.h; y++) {
      size_t row = 1078 + (size_t)(p.h - 1 - y) * R;
      EXPECT_EQ(f.substr(row + p.w, R - p.w), Bytes(R - p.w, '\0')) << "row fill " << y;
      for (int x = 0; x < p.w; x++) {
        unsigned char idx = (unsigned char)f[row + x];
        RGB orig = p.fn(x, y);
        RGB got = {(unsigned char)f[54 + idx * 4 + 2], (unsigned char)f[54 + idx * 4 + 1], (unsigned char)f[54 + idx * 4]};
        // The comparison is with the six-bit colour the packer kept, and three levels either way
        // are allowed for the conversion: an original 255 became 252, so 249 to 255 passes.
        for (int k = 0; k < 3; k++) EXPECT_LE(std::abs(got[k] - (orig[k] & 0xFC)), 3) << x << "," << y << " ch " << k;
      }
    }
  }
}

}  // namespace
