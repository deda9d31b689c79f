// glyphbake.cpp -- compiles the font source font.bin (a list of character codes, the cell
// size and the glyphs) into fnt(WxH).bin: the glyph count, a 256-entry code-to-glyph table
// in which capitals also serve their lower-case codes, and the glyph bytes unchanged.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/infile.h"
#include "common/outfile.h"
#include "common/procio.h"
#include "grapher_version.h"

namespace {

const int FTABSIZE = 65536;  // room for the glyphs: w * h * n may not exceed it

int nchars, fntw, fnth;
unsigned char i2ctab[256];
unsigned char ftab[FTABSIZE];

const char kUsage[] =
    "usage: glyphbake\n"
    "Compiles the font source font.bin of this folder into fnt(WxH).bin, the font\n"
    "file grapher loads. Any other argument is refused with status 2.\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

int Fail(const std::string &msg) {
    std::fprintf(stderr, "glyphbake: %s\n", msg.c_str());
    return 1;
}

std::string Reason(int err) { return std::strerror(err ? err : EIO); }

int Lower(int k) { return k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k; }

int Bake() {
    int err = 0;
    FILE *in = common::In_Open("font.bin", "rb", &err);
    if (!in && err == common::IN_ENOTFILE) return Fail("font.bin is not a file");
    if (!in) return Fail("cannot open font.bin: " + Reason(err));
    // Only the largest source that can be valid is read: what lies past it is never used.
    const size_t kMaxSource = 1 + 255 + 2 + FTABSIZE;
    std::vector<unsigned char> src;
    unsigned char chunk[4096];
    size_t got;
    while (src.size() < kMaxSource &&
           (got = std::fread(chunk, 1, std::min(sizeof chunk, kMaxSource - src.size()), in)) > 0)
        src.insert(src.end(), chunk, chunk + got);
    bool readErr = std::ferror(in);
    err = errno;
    std::fclose(in);
    if (readErr) return Fail("cannot read font.bin: " + Reason(err));

    // Everything the header promises must be there before a byte is written.
    if (src.size() < 1) return Fail("font.bin is empty");
    nchars = src[0];
    if (src.size() < static_cast<size_t>(nchars) + 3)
        return Fail("font.bin ends inside its character list");
    fntw = src[1 + nchars];
    fnth = src[2 + nchars];
    long glyphBytes = static_cast<long>(fntw) * fnth * nchars;
    if (glyphBytes > FTABSIZE) return Fail("w*h*n is larger than 65536");
    if (src.size() < static_cast<size_t>(3 + nchars + glyphBytes))
        return Fail("font.bin ends inside its glyphs");

    // In glyph order, so a later glyph takes over an earlier one's codes.
    std::memset(i2ctab, 255, sizeof i2ctab);
    for (int i = 0; i < nchars; i++) {
        int k = src[1 + i];
        i2ctab[k] = static_cast<unsigned char>(i);
        i2ctab[Lower(k)] = static_cast<unsigned char>(i);
    }
    std::memcpy(ftab, src.data() + 3 + nchars, static_cast<size_t>(glyphBytes));

    char name[32];
    std::snprintf(name, sizeof name, "fnt(%dx%d).bin", fntw, fnth);
    // The old font stays in place until the new one is complete.
    common::OutFile out;
    char msg[8400];
    if (!common::Out_Open(&out, name)) return Fail(common::Out_Message(&out, msg, sizeof msg));
    unsigned char count = static_cast<unsigned char>(nchars);
    common::Out_Write(&out, &count, 1);
    common::Out_Write(&out, i2ctab, sizeof i2ctab);
    common::Out_Write(&out, ftab, static_cast<size_t>(glyphBytes));
    if (!common::Out_Commit(&out)) return Fail(common::Out_Message(&out, msg, sizeof msg));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    return common::Proc_Main(
        argc, argv, "glyphbake", GRAPHER_VERSION_TEXT, kUsage, common::Proc_NoArgs, Bake,
        common::Proc_OutOfMemory("glyphbake: not enough memory for font.bin\n"));
}
