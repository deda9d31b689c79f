// fuzz_common.h -- what the fuzz targets share: a fresh machine and heaps, a private scratch
// directory, files written from the input, and an input cut into several files.
#pragma once

#include "tests/fresh_globals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gfx/coltab.h"
#include "gfx/surf.h"
#include "gfx/vid.h"
#include "pc/machine.h"
#include "sys/cf.h"
#include "sys/mem.h"
#include "ui/conprint.h"

namespace fuzz {

namespace fs = std::filesystem;

// The program's globals back at their start-up values (a new machine does not reset them).
using testsupport::ResetProgram;

// A new machine with a small card (resets stay cheap) and heaps of the given sizes.
inline bool FreshMachine(std::int64_t ssize = 0x40000, std::int64_t dsize = 0x40000) {
    grapher::CloseMem();
    vpc::Config cfg;
    cfg.videoMemBytes = 256u << 10;
    vpc::Reset(cfg);
    ResetProgram();
    return grapher::InitMem(ssize, dsize) == 1;
}

// A scratch directory of this process, made once; every file a target writes stays inside
// it (tools that write "../name" land in its parent, also private).  Inputs run inside it
// (see InScratch), so libFuzzer's own relative paths keep meaning what they meant.
inline const fs::path &Scratch() {
    static fs::path dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/grapher-fuzz-XXXXXX";
        const char *p = mkdtemp(tmpl);
        if (!p) std::abort();
        fs::path top = p;
        fs::create_directory(top / "w");
        dir = top / "w";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir.parent_path(), ec);
        });
    }
    return dir;
}

// Enters the scratch directory for one input and goes back to where the fuzzer was.
class InScratch {
public:
    InScratch() : back_(open(".", O_RDONLY | O_DIRECTORY)) {
        if (back_ < 0 || chdir(Scratch().c_str()) != 0) std::abort();
    }
    ~InScratch() {
        if (fchdir(back_) != 0) std::abort();
        close(back_);
    }
    InScratch(const InScratch &) = delete;
    InScratch &operator=(const InScratch &) = delete;

private:
    int back_;
};

// Empties the scratch directory and its parent (the parent keeps only "w").
inline void ClearScratch() {
    const fs::path &dir = Scratch();
    std::error_code ec;
    for (const fs::path &d : {dir.parent_path(), dir}) {
        for (auto it = fs::directory_iterator(d, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (it->path() == dir) continue;
            fs::remove_all(it->path(), ec);
        }
    }
}

inline bool WriteFile(const char *name, const void *data, std::size_t n) {
    FILE *f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = (n == 0 || std::fwrite(data, 1, n, f) == n);
    return std::fclose(f) == 0 && ok;
}
inline bool WriteFile(const char *name, const std::string &s) { return WriteFile(name, s.data(), s.size()); }

// Cuts the input at every "\n==\n" line: part 0 is the main file, the others extra files.
// The seeds use the same marker, so the fuzzer learns it quickly.
inline std::vector<std::string> Split(const std::uint8_t *data, std::size_t size, std::size_t maxParts = 8) {
    static const char kMark[] = "\n==\n";
    std::vector<std::string> parts;
    std::string all(reinterpret_cast<const char *>(data), size);
    std::size_t from = 0;
    while (parts.size() + 1 < maxParts) {
        std::size_t at = all.find(kMark, from);
        if (at == std::string::npos) break;
        parts.push_back(all.substr(from, at - from));
        from = at + 4;
    }
    parts.push_back(all.substr(from));
    return parts;
}

using testsupport::Le32;
using testsupport::MakeArchive;

// True when a name the input supplies could leave the scratch directory or block on open.
inline bool UnsafeName(const std::string &s) { return s.find('/') != std::string::npos; }

}  // namespace fuzz

// Tools run in-process: their exit() ends one input, not the fuzzer (see --wrap=exit).
namespace fuzz {
struct ToolExit {
    int status;
};
inline bool in_tool = false;
}  // namespace fuzz
