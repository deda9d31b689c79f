// fresh_globals.h -- what the test and fuzz harnesses share: the graphics, archive and
// console globals back at their start-up values (a new machine does not reset the
// program's own state), and archives built in memory.  No test framework needed.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/coltab.h"
#include "gfx/surf.h"
#include "gfx/vid.h"
#include "sys/cf.h"
#include "ui/conprint.h"

namespace testsupport {

inline void ResetGraphics() {
    using namespace grapher;
    vid_buf = Surface{};
    vid_surf = Surface{};
    vid_pal = nullptr;
    vid_nmodes = vid_modenum = vid_bsize = vid_isvga = vid_gran = vid_prtscr = 0;
    vid_lfb = 0;
    vid_wait = 0;
    std::memset(vid_modes, 0, sizeof vid_modes);
    FADE8Tab = TRANSP8Tab = nullptr;
    FADE8TabShift = FADE8TabSize = TRANSP8TabShift = TRANSP8TabSize = 0;
    if (cf.state == CF_OPEN && cf.file) std::fclose(cf.file);
    std::memset(&cf, 0, sizeof cf);
    std::memset(con_buf, 0, sizeof con_buf);
    con_wsk = 0;
}

inline void Le32(std::string &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An archive as the packer lays it: directory, then the entries back to back.
inline std::string MakeArchive(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::uint32_t head = 6;
    for (auto &e : entries) head += static_cast<std::uint32_t>(e.first.size()) + 5;
    std::string out = "CF";
    Le32(out, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t pos = head;
    for (auto &e : entries) {
        out += e.first;
        out.push_back('\0');
        Le32(out, pos);
        pos += static_cast<std::uint32_t>(e.second.size());
    }
    for (auto &e : entries) out += e.second;
    return out;
}

}  // namespace testsupport
