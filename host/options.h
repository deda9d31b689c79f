// options.h -- the host options: the machine's settings, given on the command line before the
// program starts (the program itself takes no arguments; its settings live in a.cfg).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/keytable.h"

namespace host {

// What --shot writes, from its file name's extension.
enum class ShotFormat { None, Png, Bmp };

struct HostOptions {
    bool headless = false;
    std::string keysFile;         // empty: no key script
    std::uint64_t maxFrames = 0;  // 0: no cap (the window's default)
    int scale = 0;                // 0: the largest that fits the screen
    bool aspect = false;          // show the frame at 4:3, as a CRT did
    bool fullscreen = false;
    KeyMap keymap = KeyMap::Host;  // --keymap: the user's layout, or US positions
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

// The front ends an option acts in (a mask): each front end's synopsis lists its options.
enum : unsigned { kOptWindow = 1, kOptHeadless = 2 };

// What an option is: a setting of the run; the choice of a front end (whose synopsis starts
// with it); or a question answered at once, before anything runs.
enum class OptionKind { Setting, FrontEnd, Answer };

// One host option, declared once in host/optiontable.cpp: the parser and --help read it, and
// optdoc writes the option sections of README.md, docs/manual.md and docs/man/grapher.1
// from it.  Every text is written once; the documents' heads are made from names and arg.
struct HostOption {
    const char *names[2];  // as --help shows them ("-e", "--type"); the second may be null
    const char *alias;     // accepted too and named on the manual page only ("-h"), or null
    const char *arg;       // the value's name in --help ("FILE"); null: the option takes none
    const char *choices;   // the values as the documents show them ("us|host"), or null
    OptionKind kind;
    unsigned fronts;  // kOptWindow | kOptHeadless
    bool repeats;     // every use counts (-e), where otherwise the last one wins
    // Takes the option, named as it was typed, and its value into *opt: 1, or 0 with a
    // one-line message in *error.
    int (*apply)(const std::string &name, const std::string &value, HostOptions *opt,
                 std::string *error);
    const char *help;    // --help's text: lines of at most 60 columns, broken by hand
    const char *manual;  // docs/manual.md's table cell: one line of markdown
    const char *readme;  // README.md's table cell; null: the manual's
    const char *man;     // the manual page's paragraph: roff, one sentence or phrase a line
};

// The options, in the order --help and the documents list them.
extern const HostOption kHostOptions[];
extern const std::size_t kHostOptionCount;

// The option a command-line name (or alias) stands for, or null.
const HostOption *Host_FindOption(const std::string &name);

// Parses argv[1..argc-1] into *opt (defaults filled in, the headless frame cap included).
// Returns 1, or 0 with a one-line message (no program name, no newline) in *error.  Also
// refuses combinations that cannot work: --shot without --headless, a --shot name that ends
// in neither .png nor .bmp, --aspect with a .bmp shot, a --record name not ending in .gif.
// The -e texts are checked against the key table where they are turned into keys
// (Script_AddText).
int Host_ParseOptions(int argc, char **argv, HostOptions *opt, std::string *error);
// The --help text, several lines ending in a newline, made from the table.
const char *Host_HelpText();
// The head of an option's --help entry: its names, then its argument ("-e, --type TEXT").
std::string Host_HelpHead(const HostOption &o);

}  // namespace host
