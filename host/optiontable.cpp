// optiontable.cpp -- the host options, each declared once: its names and value, where it
// acts, what it does to the settings, and its texts for --help, the README, the manual and
// the manual page (optdoc writes those three from here).

#include <iterator>

#include "common/procio.h"
#include "host/options.h"

namespace host {

namespace {

// A whole decimal number lo..hi, digits only (no sign, no blanks, no suffix).
bool ParseNumber(const std::string &s, std::uint64_t lo, std::uint64_t hi, std::uint64_t *out) {
    // An empty value does get here, from "--scale=" or an empty argument. The loop below would not
    // run for it and v would stay 0, which a range starting at 0 would take for a number.
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        // Tested before the character is used: "+5", "5k", "0x10" and " 5" all fail at their first
        // non-digit. Leading zeros are digits like the others, so "007" is 7.
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // v is at most hi when the next digit comes in, so the product stays below hi * 10 + 10.
        // With the largest hi used here, kMaxFramesLimit (10^12), that is about 10^13, far under
        // the 64-bit range; a hi above about 1.8 * 10^18 would break this. For "17" with hi 16, v
        // is 1, then 17, and the value is refused.
        if (v > hi) return false;  // stops before the product can overflow
    }
    // The lower bound has to wait for the last digit, because the value so far can be below it
    // while the whole is not: "05" with lo 1 passes through 0 on its way to 5, while "0" stays
    // there and is refused.
    if (v < lo) return false;
    *out = v;
    // *out was written only after both bounds held, so a refused value leaves the caller's
    // variable as it was. SetMaxFrames passes the settings field itself, which therefore keeps its
    // old value on an error.
    return true;
}

// A value that names a file: it may be anything but empty.
int FileName(const std::string &name, const std::string &value, std::string *to,
             std::string *error) {
    // HostOptions uses the empty string for "not given", so an empty name let through here would
    // look as if the option had never been used: CheckTogether, for one, skips its --shot checks
    // when shotFile is empty. "--shot=" is therefore an error, not a way to take back an earlier
    // --shot.
    if (value.empty()) {
        *error = "option " + name + " needs a file name";
        return 0;
    }
    *to = value;
    // Nothing but an empty name is refused here, and no file is opened. The endings of --shot and
    // --record names are judged by CheckTogether after the loop, on the last name given, so
    // "--shot a.txt --shot b.png --headless" is accepted.
    return 1;
}

// A whole number lo..hi, or the message that says what was wanted.
int Number(const std::string &name, const std::string &value, std::uint64_t lo, std::uint64_t hi,
           std::uint64_t *to, std::string *error) {
    // The same lo and hi make the test and the message, so the range the user is told is the one
    // applied: 17 for --scale is answered with "a whole number from 1 to 16".
    if (ParseNumber(value, lo, hi, to)) return 1;
    *error = "bad value '" + common::Proc_Shown(value.c_str()) + "' for " + name +
             " (a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ")";
    return 0;
}

// The apply functions share the table's one signature, so those of options without a value leave
// the parameters they do not use unnamed. Host_ParseOptions has refused a value for such an option
// before it calls, and the call cannot fail. The flag matters twice after the loop: --shot is
// refused without it, and it brings in the default frame cap.
int SetHeadless(const std::string &, const std::string &, HostOptions *opt, std::string *) {
    opt->headless = true;
    return 1;
}

// Keeps the name alone; an empty keysFile means that there is no key script. A second --keys
// replaces the first, so one script at most is named.
int SetKeys(const std::string &name, const std::string &value, HostOptions *opt,
            std::string *error) {
    return FileName(name, value, &opt->keysFile, error);
}

// Appends where the other value options overwrite, which is what the row's repeats flag states;
// the parser does not read that flag, so the two must be kept in step by hand. -e and --type share
// this one list, in command-line order: "-e a --type b" gives "a", "b". An empty text is accepted
// and stored like any other.
int AddText(const std::string &, const std::string &value, HostOptions *opt, std::string *) {
    opt->texts.push_back(value);
    return 1;
}

// Stores the name and leaves shotFormat alone: CheckTogether derives it from the name once the
// loop is over. Calling this without that step would leave the format at None.
int SetShot(const std::string &name, const std::string &value, HostOptions *opt,
            std::string *error) {
    return FileName(name, value, &opt->shotFile, error);
}

// Unlike --shot this needs no --headless. CheckTogether tests only the ending, in any case, so
// "out.GIF" is as good as "out.gif".
int SetRecord(const std::string &name, const std::string &value, HostOptions *opt,
              std::string *error) {
    return FileName(name, value, &opt->recordFile, error);
}

// The ending of this name is free, since no check after the loop looks at recordKeysFile. The
// field is separate from keysFile, so --keys and --record-keys can be given together.
int SetRecordKeys(const std::string &name, const std::string &value, HostOptions *opt,
                  std::string *error) {
    return FileName(name, value, &opt->recordKeysFile, error);
}

// The range starts at 1 because 0 in maxFrames means that no cap was given: Host_ParseOptions
// turns a 0 into kHeadlessFrameCap for a headless run, so an accepted "0" would silently become
// 100000. The field is 64 bits wide like Number's result and is filled directly, without a local
// copy.
int SetMaxFrames(const std::string &name, const std::string &value, HostOptions *opt,
                 std::string *error) {
    return Number(name, value, 1, kMaxFramesLimit, &opt->maxFrames, error);
}

int SetScale(const std::string &name, const std::string &value, HostOptions *opt,
             std::string *error) {
    // scale is an int while Number writes through a 64-bit pointer, so the value goes through a
    // local of the right type first. The cast back loses nothing, as s is then 1 to 16.
    std::uint64_t s = 0;
    // 0 is refused because in scale it stands for the default, the largest factor that fits the
    // screen. A failure leaves opt->scale untouched.
    if (!Number(name, value, 1, kMaxScale, &s, error)) return 0;
    opt->scale = static_cast<int>(s);
    return 1;
}

// Only notes the wish. Whether it goes with the shot cannot be judged here, as --shot may still
// follow: "--aspect --shot a.bmp --headless" is refused by CheckTogether, the same with a .png is
// accepted.
int SetAspect(const std::string &, const std::string &, HostOptions *opt, std::string *) {
    opt->aspect = true;
    return 1;
}

// Its row names the window alone, but the parser does not consult the row's fronts, so "--headless
// --fullscreen" parses without an error and sets both flags. Options that must exclude each other
// need a check in CheckTogether.
int SetFullscreen(const std::string &, const std::string &, HostOptions *opt, std::string *) {
    opt->fullscreen = true;
    return 1;
}

int SetKeymap(const std::string &name, const std::string &value, HostOptions *opt,
              std::string *error) {
    // The words are compared exactly, so "US" is refused. They are written out again in the row's
    // choices ("us|host") and in the message below; a new map must be added in all three places.
    if (value == "host") {
        // Assigned though Host is also the default, so that a later "--keymap host" undoes an
        // earlier "--keymap us".
        opt->keymap = KeyMap::Host;
    } else if (value == "us") {
        opt->keymap = KeyMap::Us;
    } else {
        *error =
            "bad value '" + common::Proc_Shown(value.c_str()) + "' for " + name + " (us or host)";
        return 0;
    }
    return 1;
}

// Only sets the flag: the text itself comes from Host_HelpText, and parsing goes on with the next
// argument. So "--help --scale 0" still fails on the scale, while the combination checks are
// skipped.
int AskHelp(const std::string &, const std::string &, HostOptions *opt, std::string *) {
    opt->help = true;
    return 1;
}

// Like AskHelp this does not stop the loop, and neither clears the other's flag: "--help
// --version" parses with both set, so whoever reads the options must settle which one is answered.
int AskVersion(const std::string &, const std::string &, HostOptions *opt, std::string *) {
    opt->version = true;
    return 1;
}

}  // namespace

// Each row: names, alias, argument, the documents' choices, kind, front ends, repeats, what
// it does; then its texts.  --help's text keeps its line breaks (60 columns at most); the
// manual page's is roff.
// clang-format off
const HostOption kHostOptions[] = {
    {{"--headless"}, nullptr, nullptr, nullptr,
     OptionKind::FrontEnd, kOptHeadless, false, SetHeadless,
     // --help
     R"doc(no window: run on a virtual clock, driven by --keys, -e
or a key script on standard input (a pipe or a file))doc",
     // docs/manual.md
     "no window: run on a virtual clock, driven by `--keys`, `-e` or a key script on standard "
     "input",
     // README.md: the manual's
     nullptr,
     // docs/man/grapher.1
     R"doc(No window: run on a virtual clock.
Input comes from
.BR \-e ,
from
.BR \-\-keys ,
or, when neither is given, from a script on standard input, which is read only when it
is a pipe or a regular file (to its end, at most 1 MiB, before the program starts).
With no input at all (standard input a terminal or
.IR /dev/null )
the run ends with status 2 and a line saying what it needs.)doc"},
    {{"--keys"}, nullptr, "FILE", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetKeys,
     // --help
     R"doc(key script, one step a line: type TEXT, key NAME,
down NAME, up NAME, wait N, blank lines and # comments;
and down NAME, and up NAME: in the frame of the down or
up step before)doc",
     // docs/manual.md
     "the key script (below)",
     // README.md
     "the key script, one step a line: `type TEXT`, `key NAME`, `down NAME`, `up NAME`, `and down "
     "NAME` / `and up NAME` (in the frame of the step before), `wait N`, `#` comments",
     // docs/man/grapher.1
     R"doc(Run the key script
.I FILE
(see
.BR "KEY SCRIPTS" ).
In the window its steps run at the window's frames.)doc"},
    {{"-e", "--type"}, nullptr, "TEXT", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, true, AddText,
     // --help
     R"doc(type TEXT (at most 63 characters) at start; several: each
but the last is followed by Enter and Esc; with --keys
the texts come first; a ~ ending the last text closes the
console)doc",
     // docs/manual.md
     "type TEXT (at most 63 characters; a `~` at its end closes the console) at start (see "
     "One-liners)",
     // README.md
     "type TEXT at start (at most 63 characters); with several, each but the last is followed by "
     "Enter and Esc; before the `--keys` script; a `~` ending the last text is the console key, "
     "pressed last, so the console ends closed",
     // docs/man/grapher.1
     R"doc(Type
.I TEXT
at start, as a key script's
.B type
step would.
With several
.BR \-e ,
each text but the last is followed by Enter and Esc (it is run, then the edit line is
cleared), so
.B "\-e \(aqshw(10)\(aq \-e \(aqsin(x)*x\(aq"
zooms, then plots.
With
.BR \-\-keys ,
the texts are typed first, then the script runs.
A
.B \(ti
ending the last text is the console key, pressed after everything else, so the run ends
with the console closed:
.B "\-e \(aqsin(x)*x\(ti\(aq"
shows the plot alone.
A text is refused, before anything runs, with status 2 and a message saying why, for a
character that no key produces, for a
.B \(ti
or
.B \(ga
anywhere else (the console key has no character), and for more than the 63 characters the
edit line holds (the closing
.B \(ti
is a key, not one of them).)doc"},
    {{"--shot"}, nullptr, "FILE", nullptr, OptionKind::Setting, kOptHeadless, false, SetShot,
     // --help
     R"doc(headless: when the input is done and the picture has
settled (10 s at most), write the frame to FILE (.png, or
.bmp as F12 writes) at --scale N (default 1), and end with
status 0; a plot alone: -e 'sin(x)*x~' --shot plot.png)doc",
     // docs/manual.md
     "headless: write the frame to FILE (`.png` or `.bmp`) when the input is done and the picture "
     "has settled, and end (see One-liners)",
     // README.md
     "headless: when the input is done and the picture has settled (at most 10 s of the virtual "
     "clock later), write the frame to FILE (`.png` as the window shows it, `.bmp` as F12 writes "
     "it) and end with 0",
     // docs/man/grapher.1
     R"doc(Headless only (with the window: status 2).
When the texts and the script are done and the picture has settled, write the frame to
.I FILE
and end with status 0.
The picture has settled at the first frame, from the third after the last key's release
and the end of the last wait, that shows what the two before it showed (a console still
sliding or a cursor still blinking has not); a picture that never settles, such as a curve
that moves with
.BR $time ,
is written 10 seconds of the virtual clock after the input (or 700 frames after it, for a
program that never waits for the display).
For a plot without the console, end the text with the console key:
.BR "\-e \(aqsin(x)*x\(ti\(aq \-\-shot plot.png" .
The extension chooses the format:
.B .png
is the display as the window shows it, at
.B \-\-scale
(default 1) and with
.B \-\-aspect
if given;
.B .bmp
is an 8-bit palettised file as F12 writes it, enlarged by
.B \-\-scale
by repeating pixels
.RB ( \-\-aspect
with
.B .bmp
is status 2).
Any other extension is status 2 before anything runs.
The file is written under a temporary name beside
.I FILE
and renamed, so a failed run leaves no half file, and only a regular file is ever replaced.
A missing folder or a write error ends with status 1 and one line.
When the program ends first (an
.B exit
in the text), no file is written and the status is the program's.)doc"},
    {{"--record"}, nullptr, "FILE.gif", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetRecord,
     // --help
     R"doc(every change of the picture, into an animated GIF written
at the end (at most 10 minutes or 64 MiB); headless the
run ends as with --shot, with status 0)doc",
     // docs/manual.md
     "every change of the picture into an animated GIF, written at the end; headless the run ends "
     "as with `--shot` (see Recording)",
     // README.md
     "every change of the picture into an animated GIF, written at the end (at most 10 minutes or "
     "64 MiB); headless the run ends, with 0, when the input is done and the picture has settled, "
     "as with `--shot`",
     // docs/man/grapher.1
     R"doc(Record what the display shows as an animated GIF, in the window and headless: every
presented frame whose picture differs from the last one recorded becomes a frame holding
the rectangle that changed, shown for the time until the next change (in hundredths of a
second, the rounding carried on so the total is right), in the window's colours, with its
own colour table where the palette changed.
Headless it runs on the virtual clock, so the same input gives the same file, and the run
ends when the input is done, as with
.BR \-\-shot ,
with status 0 (unless the program ends first).
The file is written when the program ends, however it ends, under a temporary name that is
renamed when it is complete; one line on standard error says how many frames and seconds
it holds, or why it was lost (the status stays the run's).
At most 10 minutes or 64 MiB are recorded; past that, when memory runs short, or when a
mode change gives the frame another size, the recording stops with one line and the run
goes on.
A name not ending in
.B .gif
is status 2.)doc"},
    {{"--record-keys"}, nullptr, "FILE", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetRecordKeys,
     // --help
     R"doc(every key press and release the program receives,
written at the end as a key script that --headless
--keys replays)doc",
     // docs/manual.md
     "every key the program receives, written at the end as a key script that replays the session "
     "(see Recording)",
     // README.md
     "every key press and release the program receives, written at the end as a key script that "
     "`--headless --keys FILE` replays frame for frame",
     // docs/man/grapher.1
     R"doc(Write every key press and release the program receives, when it ends, as a key script
(see
.BR "KEY SCRIPTS" )
of the US-position keys it received, with the frames between them, so that
.B "grapher \-\-headless \-\-keys"
.I FILE
replays the session to the same frames and the same end.
At most 1 MiB, the size a key script may have; past that the recording stops with one line.)doc"},
    {{"--max-frames"}, nullptr, "N", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetMaxFrames,
     // --help
     R"doc(end with status 124 after N presented frames
(default 100000 with --headless, no limit in the window))doc",
     // docs/manual.md
     "end with status 124 after N presented frames (default 100000 with `--headless`, no limit in "
     "the window)",
     // README.md
     "end after N frames with status 124 (default 100000 headless)",
     // docs/man/grapher.1
     R"doc(End with status 124 after
.I N
presented frames (1 or more; default 100000 with
.BR \-\-headless ,
no limit in the window).)doc"},
    {{"--scale"}, nullptr, "N", nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetScale,
     // --help
     R"doc(window: whole-number scale factor 1-16, lowered for a
mode whose window would not fit the screen (said once a
mode on stderr; default: the largest that fits; a mode
larger than the screen is shrunk to fit); a --shot's factor)doc",
     // docs/manual.md
     "window: whole-number scale factor 1-16 (default: the largest that fits the screen; see "
     "below); also a `--shot`'s factor (default 1)",
     // README.md
     "window: integer scale factor, lowered for a mode whose window would not fit the screen "
     "(said once for each such mode on standard error); also a `--shot`'s factor",
     // docs/man/grapher.1
     R"doc(A whole-number scale factor from 1 to 16.
In the window the default is the largest that fits the screen; a larger request is
reduced to fit, with one line on standard error for each mode that needs it, naming the
factor it gets.
A mode larger than the screen is shrunk to fit it (nearest-neighbour, keeping its
shape), with or without this option.
With
.B \-\-shot
it sizes the written picture.)doc"},
    {{"--aspect"}, nullptr, nullptr, nullptr,
     OptionKind::Setting, kOptWindow | kOptHeadless, false, SetAspect,
     // --help
     R"doc(window, full screen and a .png shot: show the frame at
4:3, as a CRT did)doc",
     // docs/manual.md
     "window, full screen and a `.png` shot: show the frame at 4:3, as a CRT did",
     // README.md
     "window, full screen and a `.png` shot: show 320 × 200 at 4:3, as a CRT did",
     // docs/man/grapher.1
     R"doc(Show the frame at 4:3, as a CRT showed 320\~\(mu\~200 (in the window, and in a
.B .png
shot).)doc"},
    {{"--fullscreen"}, nullptr, nullptr, nullptr,
     OptionKind::Setting, kOptWindow, false, SetFullscreen,
     // --help
     R"doc(start full screen: the whole frame at the largest whole
factor, letterboxed; Alt+Enter switches window/full screen)doc",
     // docs/manual.md
     "start full screen (see below)",
     // README.md
     "start full screen (Alt+Enter switches between window and full screen)",
     // docs/man/grapher.1
     R"doc(Start full screen: the whole frame at the largest whole-number scale that fits, with
black borders.
Alt+Enter switches between the window and full screen at any time.)doc"},
    {{"--keymap"}, nullptr, "MAP", "us|host", OptionKind::Setting, kOptWindow, false, SetKeymap,
     // --help
     R"doc(window: host (default) types what the keyboard's layout
types; us takes keys by their US positions)doc",
     // docs/manual.md
     "window: how keys become the program's keys (below, under Keys); default `host`",
     // README.md
     "window: `host` (default) types what your keyboard layout types; `us` takes keys by their US "
     "positions",
     // docs/man/grapher.1
     R"doc(How the window's keys become the program's keys.
.B host
(the default) types what your keyboard layout types: a key that gives a printable
character gives that character in the program, and the right Shift key and Caps Lock give
capitals as the layout does; a character the program has no key for types nothing.
.B us
sends every key by its position on a US keyboard, as the DOS program saw it: only the
left Shift key gives capitals and shifted signs.
Keys without a character (Esc, Enter, the arrows, F1 to F12, ...) and the key left of 1
keep their positions in both: the key left of 1 opens and closes the console on every
layout.
Key scripts always go by the US positions.)doc"},
    {{"--help"}, "-h", nullptr, nullptr, OptionKind::Answer, 0, false, AskHelp,
     // --help
     R"doc(this list)doc",
     // docs/manual.md
     "the list of options (status 1 when standard output cannot take it)",
     // README.md
     "the list of options",
     // docs/man/grapher.1
     "Print the list of options and end with status 0 (1 when standard output cannot take it)."},
    {{"--version"}, nullptr, nullptr, nullptr, OptionKind::Answer, 0, false, AskVersion,
     // --help
     R"doc(the version)doc",
     // docs/manual.md
     "the version (and the git commit it was built from; status 1 when standard output cannot "
     "take it)",
     // README.md
     "the version and the git commit",
     // docs/man/grapher.1
     R"doc(Print the version (with the git commit when built from a checkout) and end with status 0,
or with status 1 and a line on standard error when standard output cannot take it.)doc"},
};
// clang-format on
const std::size_t kHostOptionCount = std::size(kHostOptions);

}  // namespace host
