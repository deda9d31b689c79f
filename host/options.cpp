// options.cpp -- command-line parsing of the host options and their --help, both read from
// the one table of host/optiontable.cpp.

#include "host/options.h"

#include <cstring>

#include "common/procio.h"

namespace host {

namespace {

// Whether name ends in ext (given in lower case), in any case.
bool EndsWithNoCase(const std::string &name, const char *ext) {
    const std::size_t n = std::strlen(ext);
    // A name shorter than ext would wrap the unsigned subtraction below: "a" against ".gif" would
    // index from 1 - 4.
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Lines the two ends up: for "a.PNG" and ".png" n is 4, so the comparison starts at index
        // 1, the dot.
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

// The combinations that cannot work, once every option is in; --help and --version answer
// whatever else was asked.
int CheckTogether(HostOptions *opt, std::string *error) {
    // Comes before the checks below, so "--shot x.txt --help" passes; an error met earlier, in the
    // option loop, still wins.
    if (opt->help || opt->version) return 1;
    if (!opt->shotFile.empty()) {
        opt->shotFormat = FormatOf(opt->shotFile);
        if (opt->shotFormat == ShotFormat::None) {
            *error = "--shot '" + common::Proc_Shown(opt->shotFile.c_str()) +
                     "': the name must end in .png or .bmp";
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
    if (!opt->recordFile.empty() && !EndsWithNoCase(opt->recordFile, ".gif")) {
        *error = "--record '" + common::Proc_Shown(opt->recordFile.c_str()) +
                 "': the name must end in .gif";
        return 0;
    }
    return 1;
}

// The lines above and below the options in --help.
constexpr char kHelpTop[] =
    "usage: grapher [options]\n"
    "Host options set up the machine; the program's own settings are in "
    "a.cfg.\n";
constexpr char kHelpEnd[] =
    "Key names: esc enter space tab bcksp up down left right home end pgup pgdown\n"
    "ins del lshift rshift ctrl alt rctrl ralt lwin rwin menu capslck numlck\n"
    "scrllck prtsc f1-f24 kp0-kp9 kp. kp/ kp* kp- kp+ kpenter kp= kp, 102nd ro\n"
    "kana yen henkan muhenkan power ~ and any single printable character.\n"
    "Exit status: 2 for bad options, a bad key script or -e text, headless without\n"
    "input, or no display; 1 when the --shot file cannot be written; 124 at the\n"
    "frame limit; otherwise the program's own.\n";
// --help's column of texts; a head that reaches it is followed by two blanks instead.
constexpr std::size_t kHelpColumn = 20;

std::string MakeHelp() {
    std::string out = kHelpTop;
    for (std::size_t i = 0; i < kHostOptionCount; ++i) {
        const HostOption &o = kHostOptions[i];
        std::string line = "  " + Host_HelpHead(o);
        // Pads to the column: "  -e, --type TEXT" is 17 long and gets 3 blanks, while "
        // --record-keys FILE" is exactly 20 and gets 2, so head and text never touch.
        line.append(line.size() < kHelpColumn ? kHelpColumn - line.size() : 2, ' ');
        for (const char *p = o.help; *p; ++p) {
            line += *p;
            // The texts carry their own line breaks, so each further line has to be indented to
            // the column here.
            if (*p == '\n') line.append(kHelpColumn, ' ');
        }
        out += line + "\n";
    }
    return out + kHelpEnd;
}

}  // namespace

std::string Host_HelpHead(const HostOption &o) {
    std::string head = o.names[0];
    // A row that lists one name leaves names[1] null, as the rest of a braced array is zeroed.
    if (o.names[1] != nullptr) head += std::string(", ") + o.names[1];
    if (o.arg != nullptr) head += std::string(" ") + o.arg;
    return head;
}

const char *Host_HelpText() {
    // Built on the first call and kept until the program ends, which keeps the returned pointer
    // valid; later calls hand out the same text.
    static const std::string help = MakeHelp();
    return help.c_str();
}

const HostOption *Host_FindOption(const std::string &name) {
    for (std::size_t i = 0; i < kHostOptionCount; ++i) {
        const HostOption &o = kHostOptions[i];
        // Names match whole and case-sensitively. The alias is found here too, though
        // Host_HelpHead leaves it out.
        for (const char *n : {o.names[0], o.names[1], o.alias})
            if (n != nullptr && name == n) return &o;
    }
    return nullptr;
}

// Options are applied from left to right and the first error ends the parse, so after a 0 *opt can
// hold the options that came before it.
int Host_ParseOptions(int argc, char **argv, HostOptions *opt, std::string *error) {
    *opt = HostOptions();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // --name=value is the same as --name value.
        std::string name = arg, value;
        bool inlineValue = false;
        std::size_t eq = arg.find('=');
        // Only words starting with "--" are split, at the first '=': "--type=a=b" has the value
        // "a=b", while "-e=x" is looked up whole and matches no option.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const HostOption *o = Host_FindOption(name);
        const bool takesValue = o != nullptr && o->arg != nullptr;
        if (takesValue && !inlineValue) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                *error = "option " + common::Proc_Shown(name.c_str()) + " needs a value";
                return 0;
            }
            // The next word is the value whatever it looks like: "--keys --shot" sets the key file
            // to "--shot". Stepping i keeps that word from being parsed as an option.
            value = argv[++i];
        } else if (!takesValue && inlineValue) {
            *error = "option " + common::Proc_Shown(name.c_str()) + " takes no value";
            return 0;
        }
        if (o == nullptr) {
            *error = "unknown option '" + common::Proc_Shown(arg.c_str()) + "' (see --help)";
            return 0;
        }
        if (!o->apply(name, value, opt, error)) return 0;
    }
    // Only now are all the options known, so "--shot a.png --headless" and the reverse order are
    // judged alike.
    if (!CheckTogether(opt, error)) return 0;
    // --max-frames is never 0 when given.
    if (opt->headless && opt->maxFrames == 0) opt->maxFrames = kHeadlessFrameCap;
    return 1;
}

}  // namespace host
