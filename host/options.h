// options.h -- the host options: the machine's settings, given on the command line before the
// program starts (the program itself takes no arguments; its settings live in a.cfg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/keytable.h"

namespace host {

// What --shot writes, from its file name's extension.
enum class ShotFormat { None, Png, Bmp };

struct HostOptions {
    bool headless = false;
    std::string keysFile;             // empty: no key script
    std::uint64_t maxFrames = 0;      // 0: no cap (the window's default)
    int scale = 0;                    // 0: the largest that fits the screen
    bool aspect = false;              // show the frame at 4:3, as a CRT did
    bool fullscreen = false;
    KeyMap keymap = KeyMap::Host;     // --keymap: the user's layout, or US positions
    bool help = false;
    bool version = false;
    // -e / --type: texts typed at start, in order; each but the last followed by Enter and
    // Esc (run it, then clear the line), then the key script, if any.
    std::vector<std::string> texts;
    // --shot FILE (headless): the frame once the input is done and the picture has settled,
    // written to FILE, then exit 0.
    std::string shotFile;
    ShotFormat shotFormat = ShotFormat::None;
    // --record FILE.gif: every change of picture into an animated GIF, written at the end
    // (headless: ended at the settled frame after the input, as --shot is).
    std::string recordFile;
    // --record-keys FILE: every key byte the program receives, written at the end as a key
    // script that replays the session.
    std::string recordKeysFile;
};

// Frames the headless front end runs when --max-frames is not given.
constexpr std::uint64_t kHeadlessFrameCap = 100000;
constexpr std::uint64_t kMaxFramesLimit = 1000000000000ull;
constexpr int kMaxScale = 16;

// Parses argv[1..argc-1] into *opt (defaults filled in, the headless frame cap included).
// Returns 1, or 0 with a one-line message (no program name, no newline) in *error.  Also
// refuses combinations that cannot work: --shot without --headless, a --shot name that ends
// in neither .png nor .bmp, --aspect with a .bmp shot, a --record name not ending in .gif.  The -e texts are checked against
// the key table where they are turned into keys (Script_AddText).
int Host_ParseOptions(int argc, char **argv, HostOptions *opt, std::string *error);
// The --help text, several lines ending in a newline.
const char *Host_HelpText();

}  // namespace host
