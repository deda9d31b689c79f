// options.cpp -- command-line parsing of the host options.

#include "host/options.h"

#include <cstring>

namespace host {

namespace {

// A whole decimal number lo..hi, digits only (no sign, no blanks, no suffix).
bool ParseNumber(const char *s, std::uint64_t lo, std::uint64_t hi, std::uint64_t *out) {
    if (s == nullptr || *s == 0) return false;
    std::uint64_t v = 0;
    for (const char *p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        if (v > hi) return false;  // stops before the product can overflow
    }
    if (v < lo) return false;
    *out = v;
    return true;
}

// An argument as a message shows it: control characters as \xNN, so the message stays one
// line and a terminal shows it as it is.
std::string Shown(const std::string &arg) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : arg) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Whether name ends in ext (given in lower case), in any case.
bool EndsWithNoCase(const std::string &name, const char *ext) {
    const std::size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// The shot's format from the end of its name, case-insensitive.
ShotFormat FormatOf(const std::string &name) {
    if (EndsWithNoCase(name, ".png")) return ShotFormat::Png;
    if (EndsWithNoCase(name, ".bmp")) return ShotFormat::Bmp;
    return ShotFormat::None;
}

}  // namespace

const char *Host_HelpText() {
    return "usage: grapher [options]\n"
           "Host options set up the machine; the program's own settings are in a.cfg.\n"
           "  --headless        no window: run on a virtual clock, driven by --keys, -e\n"
           "                    or a key script on standard input (a pipe or a file)\n"
           "  --keys FILE       key script, one step a line: type TEXT, key NAME,\n"
           "                    down NAME, up NAME, wait N, blank lines and # comments;\n"
           "                    and down NAME, and up NAME: in the frame of the down or\n"
           "                    up step before\n"
           "  -e, --type TEXT   type TEXT (at most 63 characters) at start; several: each\n"
           "                    but the last is followed by Enter and Esc; with --keys\n"
           "                    the texts come first; a ~ ending the last text closes the\n"
           "                    console\n"
           "  --shot FILE       headless: when the input is done and the picture has\n"
           "                    settled (10 s at most), write the frame to FILE (.png, or\n"
           "                    .bmp as F12 writes) at --scale N (default 1), and end with\n"
           "                    status 0; a plot alone: -e 'sin(x)*x~' --shot plot.png\n"
           "  --record FILE.gif every change of the picture, into an animated GIF written\n"
           "                    at the end (at most 10 minutes or 64 MiB); headless the\n"
           "                    run ends as with --shot, with status 0\n"
           "  --record-keys FILE  every key press and release the program receives,\n"
           "                    written at the end as a key script that --headless\n"
           "                    --keys replays\n"
           "  --max-frames N    end with status 124 after N presented frames\n"
           "                    (default 100000 with --headless, no limit in the window)\n"
           "  --scale N         window: whole-number scale factor 1-16, lowered for a\n"
           "                    mode whose window would not fit the screen (said once a\n"
           "                    mode on stderr; default: the largest that fits; a mode\n"
           "                    larger than the screen is shrunk to fit); a --shot's factor\n"
           "  --aspect          window, full screen and a .png shot: show the frame at\n"
           "                    4:3, as a CRT did\n"
           "  --fullscreen      start full screen: the whole frame at the largest whole\n"
           "                    factor, letterboxed; Alt+Enter switches window/full screen\n"
           "  --keymap MAP      window: host (default) types what the keyboard's layout\n"
           "                    types; us takes keys by their US positions\n"
           "  --help            this list\n"
           "  --version         the version\n"
           "Key names: esc enter space tab bcksp up down left right home end pgup pgdown\n"
           "ins del lshift rshift ctrl alt rctrl ralt lwin rwin menu capslck numlck\n"
           "scrllck prtsc f1-f24 kp0-kp9 kp. kp/ kp* kp- kp+ kpenter kp= kp, 102nd ro\n"
           "kana yen henkan muhenkan power ~ and any single printable character.\n"
           "Exit status: 2 for bad options, a bad key script or -e text, headless without\n"
           "input, or no display; 1 when the --shot file cannot be written; 124 at the\n"
           "frame limit; otherwise the program's own.\n";
}

int Host_ParseOptions(int argc, char **argv, HostOptions *opt, std::string *error) {
    *opt = HostOptions();
    bool maxFramesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // --name=value is the same as --name value.
        std::string name = arg, value;
        bool inlineValue = false;
        std::size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        bool takesValue = name == "--keys" || name == "--max-frames" || name == "--scale" ||
                          name == "--keymap" || name == "--type" || name == "-e" ||
                          name == "--shot" || name == "--record" || name == "--record-keys";
        if (takesValue && !inlineValue) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                *error = "option " + Shown(name) + " needs a value";
                return 0;
            }
            value = argv[++i];
        } else if (!takesValue && inlineValue) {
            *error = "option " + Shown(name) + " takes no value";
            return 0;
        }

        if (name == "--headless") {
            opt->headless = true;
        } else if (name == "--aspect") {
            opt->aspect = true;
        } else if (name == "--fullscreen") {
            opt->fullscreen = true;
        } else if (name == "--help" || name == "-h") {
            opt->help = true;
        } else if (name == "--version") {
            opt->version = true;
        } else if (name == "-e" || name == "--type") {
            opt->texts.push_back(value);
        } else if (name == "--shot") {
            if (value.empty()) {
                *error = "option --shot needs a file name";
                return 0;
            }
            opt->shotFile = value;
        } else if (name == "--record" || name == "--record-keys") {
            if (value.empty()) {
                *error = "option " + name + " needs a file name";
                return 0;
            }
            (name == "--record" ? opt->recordFile : opt->recordKeysFile) = value;
        } else if (name == "--keys") {
            if (value.empty()) {
                *error = "option --keys needs a file name";
                return 0;
            }
            opt->keysFile = value;
        } else if (name == "--max-frames") {
            if (!ParseNumber(value.c_str(), 1, kMaxFramesLimit, &opt->maxFrames)) {
                *error = "bad value '" + Shown(value) + "' for --max-frames (a whole number from 1 to " +
                         std::to_string(kMaxFramesLimit) + ")";
                return 0;
            }
            maxFramesGiven = true;
        } else if (name == "--scale") {
            std::uint64_t s = 0;
            if (!ParseNumber(value.c_str(), 1, kMaxScale, &s)) {
                *error = "bad value '" + Shown(value) + "' for --scale (a whole number from 1 to " +
                         std::to_string(kMaxScale) + ")";
                return 0;
            }
            opt->scale = static_cast<int>(s);
        } else if (name == "--keymap") {
            if (value == "host") {
                opt->keymap = KeyMap::Host;
            } else if (value == "us") {
                opt->keymap = KeyMap::Us;
            } else {
                *error = "bad value '" + Shown(value) + "' for --keymap (us or host)";
                return 0;
            }
        } else {
            *error = "unknown option '" + Shown(arg) + "' (see --help)";
            return 0;
        }
    }
    // --help and --version answer whatever else was asked.
    if (!opt->shotFile.empty() && !opt->help && !opt->version) {
        opt->shotFormat = FormatOf(opt->shotFile);
        if (opt->shotFormat == ShotFormat::None) {
            *error = "--shot '" + Shown(opt->shotFile) + "': the name must end in .png or .bmp";
            return 0;
        }
        if (!opt->headless) {
            *error = "--shot needs --headless (in the window F12 writes a screenshot)";
            return 0;
        }
        if (opt->shotFormat == ShotFormat::Bmp && opt->aspect) {
            *error = "--aspect cannot be used with a .bmp shot (its pixels stay square); use .png";
            return 0;
        }
    }
    if (!opt->recordFile.empty() && !opt->help && !opt->version &&
        !EndsWithNoCase(opt->recordFile, ".gif")) {
        *error = "--record '" + Shown(opt->recordFile) + "': the name must end in .gif";
        return 0;
    }
    if (opt->headless && !maxFramesGiven) opt->maxFrames = kHeadlessFrameCap;
    return 1;
}

}  // namespace host
