// glyphbake.cpp -- compiles the font source font.bin (a list of character codes, the cell
// size and the glyphs) into fnt(WxH).bin: the glyph count, a 256-entry code-to-glyph table
// in which capitals also serve their lower-case codes, and the glyph bytes unchanged.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int FTABSIZE = 65536;  // room for the glyphs: w * h * n may not exceed it

int nchars, fntw, fnth;
unsigned char i2ctab[256];
unsigned char ftab[FTABSIZE];

int Fail(const std::string &msg) {
  std::fprintf(stderr, "glyphbake: %s\n", msg.c_str());
  return 1;
}

int Lower(int k) { return k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k; }

}  // namespace

int main() {
  FILE *in = std::fopen("font.bin", "rb");
  if (!in) return Fail("cannot open font.bin");
  // Only the largest source that can be valid is read: what lies past it is never used.
  const size_t kMaxSource = 1 + 255 + 2 + FTABSIZE;
  std::vector<unsigned char> src;
  unsigned char chunk[4096];
  size_t got;
  while (src.size() < kMaxSource && (got = std::fread(chunk, 1, std::min(sizeof chunk, kMaxSource - src.size()), in)) > 0)
    src.insert(src.end(), chunk, chunk + got);
  bool readErr = std::ferror(in);
  std::fclose(in);
  if (readErr) return Fail("cannot read font.bin");

  // Everything the header promises must be there before a byte is written.
  if (src.size() < 1) return Fail("font.bin is empty");
  nchars = src[0];
  if (src.size() < (size_t)nchars + 3) return Fail("font.bin ends inside its character list");
  fntw = src[1 + nchars];
  fnth = src[2 + nchars];
  long glyphBytes = (long)fntw * fnth * nchars;
  if (glyphBytes > FTABSIZE) return Fail("w*h*n is larger than 65536");
  if (src.size() < (size_t)(3 + nchars + glyphBytes)) return Fail("font.bin ends inside its glyphs");

  // In glyph order, so a later glyph takes over an earlier one's codes.
  std::memset(i2ctab, 255, sizeof i2ctab);
  for (int i = 0; i < nchars; i++) {
    int k = src[1 + i];
    i2ctab[k] = (unsigned char)i;
    i2ctab[Lower(k)] = (unsigned char)i;
  }
  std::memcpy(ftab, src.data() + 3 + nchars, (size_t)glyphBytes);

  char name[32];
  std::snprintf(name, sizeof name, "fnt(%dx%d).bin", fntw, fnth);
  FILE *out = std::fopen(name, "wb");
  if (!out) return Fail(std::string("cannot create ") + name);
  unsigned char count = (unsigned char)nchars;
  bool ok = std::fwrite(&count, 1, 1, out) == 1 && std::fwrite(i2ctab, 1, sizeof i2ctab, out) == sizeof i2ctab &&
            (glyphBytes == 0 || std::fwrite(ftab, 1, (size_t)glyphBytes, out) == (size_t)glyphBytes);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::remove(name);
    return Fail(std::string("cannot write ") + name);
  }
  return 0;
}
