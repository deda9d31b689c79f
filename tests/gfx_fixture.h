// gfx_fixture.h -- a fresh virtual PC and heap for each graphics test, the program's globals
// back at their start-up values, and small helpers for archives and files on disk.
#pragma once

#include "tests/fresh_globals.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/coltab.h"
#include "gfx/surf.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "ui/conprint.h"

namespace gfxtest {

namespace fs = std::filesystem;
using Bytes = std::string;

using testsupport::ResetProgram;

// A new machine with the given BIOS, clean globals, the program's 2 MiB + 1 MiB heaps.
inline void FreshMachine(const vpc::Config &cfg = vpc::Config()) {
    grapher::CloseMem();
    vpc::Reset(cfg);
    ResetProgram();
    ASSERT_EQ(grapher::Main_InitMemory(), 1);
}

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override { FreshMachine(); }
    void TearDown() override { grapher::CloseMem(); }
};

// A scratch directory, entered for the test's length (screenshots go to the current one).
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/gfxtestXXXXXX";
        char *p = mkdtemp(tmpl);
        if (p) path_ = p;
        old_ = fs::current_path();
        if (!path_.empty()) fs::current_path(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_, old_;
};

inline Bytes ReadAll(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline void WriteAll(const fs::path &p, const Bytes &b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
}
using testsupport::Le32;
inline void Le16(Bytes &b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// An archive laid out as the packer lays it: directory, then the entries back to back.
using testsupport::MakeArchive;

// An 8-bit bottom-up BMP; pixels given top row first, w*h bytes; palette as 256 BGRx.
inline Bytes MakeBmp(int w, int h, const Bytes &pixels, const Bytes &bgrx = Bytes(1024, '\0'), int bpp = 8) {
    const int stride = (w + 3) & ~3;
    Bytes out = "BM";
    Le32(out, 1078 + stride * h);
    Le32(out, 0);
    Le32(out, 1078);
    Le32(out, 40);
    Le32(out, static_cast<std::uint32_t>(w));
    Le32(out, static_cast<std::uint32_t>(h));
    Le16(out, 1);
    Le16(out, static_cast<std::uint32_t>(bpp));
    Le32(out, 0);
    Le32(out, stride * h);
    Le32(out, 0);
    Le32(out, 0);
    Le32(out, 0);
    Le32(out, 0);
    out += bgrx.substr(0, 1024);
    out.resize(1078, '\0');
    for (int r = h - 1; r >= 0; --r) {
        out += pixels.substr(static_cast<std::size_t>(r) * w, static_cast<std::size_t>(w));
        out.append(static_cast<std::size_t>(stride - w), '\0');
    }
    return out;
}

// Loads an archive written to disk into cf; the file lives in the current directory.
inline int LoadArchive(const Bytes &bytes, const char *name = "t.cf") {
    WriteAll(name, bytes);
    return grapher::CF_Load(&grapher::cf, name);
}

}  // namespace gfxtest
