// keyscript.cpp -- parsing key scripts and feeding their keys to the machine, frame by frame.

#include "host/headless/keyscript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/keytable.h"
#include "pc/machine.h"
#include "ui/console.h"

namespace host {

namespace {

// The feeder's only state, kept between calls: the script being fed and the index of its first
// event not yet fed. Script_Start sets both; afterwards g_next only moves forward, so no event
// goes out twice.
KeyScript g_script;
std::size_t g_next = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lowers ASCII letters only. It is used on step words, so TYPE works like type, while a key name
// goes to the key table as written.
std::string Lower(const std::string &s) {
    std::string r = s;
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// A character as the message shows it: itself when printable, else its code.
std::string Shown(char c) {
    // Unsigned, so that a byte of 0x80 or more prints as two hex digits instead of a sign-extended
    // int. A space counts as unprintable here and shows as 0x20.
    unsigned char u = static_cast<unsigned char>(c);
    char buf[16];
    if (u > ' ' && u < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        std::snprintf(buf, sizeof buf, "0x%02X", u);
    return buf;
}

struct Builder {
    KeyScript *s;
    std::uint64_t frame;
    bool joinable = false;  // the last step was a down or up: an `and` step may join its frame
    void Add(std::uint64_t f, int usage, bool down) {
        s->events.push_back(KeyEvent{f, static_cast<std::uint8_t>(usage), down});
    }
};

// The keys of a `type` text, each character two frames.  The whole text is checked first,
// so a bad character leaves no half-typed text behind: 0 with its offset in *bad.
int TypeText(const std::string &text, Builder *b, std::size_t *bad) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool shift = false;
        // The line break is tested apart from the table, so it is refused whatever the table says
        // about it.
        if (Key_UsageForChar(text[i], &shift) < 0 || text[i] == '\n') {
            *bad = i;
            return 0;
        }
    }
    for (char c : text) {
        bool shift = false;
        int u = Key_UsageForChar(c, &shift);
        // Events of one frame are fed in the order they are added, so Shift goes down before its
        // key and up after it. An A at frame 1 gives Shift and A down at 1, A and Shift up at 2,
        // and the next character starts at 3.
        if (shift) b->Add(b->frame, kUsageLShift, true);
        b->Add(b->frame, u, true);
        b->Add(b->frame + 1, u, false);
        if (shift) b->Add(b->frame + 1, kUsageLShift, false);
        b->frame += 2;
    }
    return 1;
}

// One step; 1 when good, 0 with the reason in *why.
int ParseStep(const std::string &line, Builder *b, std::string *why) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p == line.size() || line[p] == '#') return 1;
    std::size_t k = p;
    while (k < line.size() && !IsBlank(line[k])) ++k;
    std::string word = Lower(line.substr(p, k - p));

    // `and down NAME`, `and up NAME`: in the frame of the down or up step just before, as a
    // recorded session has several keys arriving in one frame.
    bool join = false;
    if (word == "and") {
        std::size_t q = k;
        while (q < line.size() && IsBlank(line[q])) ++q;
        std::size_t r = q;
        while (r < line.size() && !IsBlank(line[r])) ++r;
        std::string next = Lower(line.substr(q, r - q));
        if (next != "down" && next != "up") {
            *why = "and needs a down or up step after it";
            return 0;
        }
        if (!b->joinable) {
            *why = "and must follow a down or up step";
            return 0;
        }
        join = true;
        word = next;
        k = r;
    }
    b->joinable = false;  // only a down or up step (below) leaves its frame open to `and`

    if (word == "type") {
        if (k == line.size()) {
            *why = "type needs a blank and the text to type";
            return 0;
        }
        std::string text = line.substr(k + 1);  // exactly one blank separates it
        std::size_t bad = 0;
        if (!TypeText(text, b, &bad)) {
            *why = "character " + Shown(text[bad]) + " cannot be typed on a US keyboard";
            return 0;
        }
        return 1;
    }

    // The other steps take one argument.
    std::size_t a = k;
    while (a < line.size() && IsBlank(line[a])) ++a;
    std::size_t e = line.size();
    while (e > a && IsBlank(line[e - 1])) --e;
    std::string arg = line.substr(a, e - a);
    bool oneWord = !arg.empty();
    for (char c : arg)
        if (IsBlank(c)) oneWord = false;

    if (word == "wait") {
        if (!oneWord) {
            *why = "wait needs one whole number of frames";
            return 0;
        }
        std::uint64_t n = 0;
        for (char c : arg) {
            if (c < '0' || c > '9') {
                *why = "wait needs a whole number of frames, not '" + arg + "'";
                return 0;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            if (n > kMaxWait) {
                *why = "wait " + arg + " is longer than " + std::to_string(kMaxWait) + " frames";
                return 0;
            }
        }
        b->frame += n;
        return 1;
    }
    if (word == "key" || word == "down" || word == "up") {
        if (!oneWord) {
            *why = word + " needs one key name";
            return 0;
        }
        int u = Key_UsageForName(arg.c_str());
        if (u < 0 || Key_ScanForUsage(u).make == 0) {
            *why = "unknown key name '" + arg + "'";
            return 0;
        }
        if (word == "key") {
            b->Add(b->frame, u, true);
            b->Add(b->frame + 1, u, false);
            b->frame += 2;
        } else {
            // A joined step takes the frame of the one before; the next starts after it.
            b->Add(join ? b->frame - 1 : b->frame, u, word == "down");
            if (!join) b->frame += 1;
            b->joinable = true;
        }
        return 1;
    }
    *why = "unknown step '" + line.substr(p, k - p) + "' (type, key, down, up, wait)";
    return 0;
}

}  // namespace

int Script_Parse(const std::string &text, KeyScript *out, std::string *error) {
    *out = KeyScript();
    Builder b{out, 1};
    std::size_t pos = 0;
    for (int lineNo = 1; pos < text.size() || lineNo == 1; ++lineNo) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF files
        std::string why;
        // Key names are looked up as C strings, which end at a NUL, so whatever followed it would
        // be dropped unnoticed.
        if (line.find('\0') != std::string::npos) {
            why = "NUL byte in the line";
        } else if (ParseStep(line, &b, &why)) {
            why.clear();
        }
        // A non-empty why is what marks a bad line, so every failing path of ParseStep has to set
        // it.
        if (!why.empty()) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            *out = KeyScript();
            return 0;
        }
        // Must come before the step to the next line: npos + 1 wraps to 0 and would parse the text
        // again from its start.
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    out->endFrame = b.frame;
    return 1;
}

int Script_Load(const std::string &path, KeyScript *out, std::string *error) {
    *out = KeyScript();
    // Opened as the machine opens the program's files: a FIFO without a writer reads as an
    // empty script instead of holding the start up; a terminal or /dev/stdin still reads.
    const char *refusal = nullptr;
    std::FILE *f = vpc::OpenForReading(path.c_str(), true, &refusal);
    if (!f) {
        *error =
            "cannot read key script '" + path + "': " + (refusal ? refusal : std::strerror(errno));
        return 0;
    }
    std::string text;
    char buf[65536];
    std::size_t n;
    bool tooBig = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (text.size() + n > kMaxScriptBytes) {
            tooBig = true;
            break;
        }
        text.append(buf, n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooBig) {
        *error = "key script '" + path + "' is larger than " + std::to_string(kMaxScriptBytes) +
                 " bytes";
        return 0;
    }
    if (readError) {
        *error = "cannot read key script '" + path + "'";
        return 0;
    }
    std::string why;
    if (!Script_Parse(text, out, &why)) {
        *error = path + ": " + why;
        return 0;
    }
    return 1;
}

int Script_AddText(KeyScript *script, const std::string &text, std::size_t *badPos) {
    Builder b{script, script->endFrame};
    std::size_t bad = 0;
    if (!TypeText(text, &b, &bad)) {
        if (badPos) *badPos = bad;
        return 0;
    }
    // The builder counts on its own copy of the frame, so a refused text leaves endFrame as it
    // was.
    script->endFrame = b.frame;
    return 1;
}

void Script_AddKey(KeyScript *script, int usage) {
    Builder b{script, script->endFrame};
    b.Add(b.frame, usage, true);
    b.Add(b.frame + 1, usage, false);
    script->endFrame = b.frame + 2;
}

void Script_Append(KeyScript *script, const KeyScript &more) {
    // Less 1 because scripts count from frame 1: with endFrame 5, an event at frame 1 of more
    // lands on 5, and its endFrame of 3 becomes 7.
    const std::uint64_t shift = script->endFrame - 1;
    for (const KeyEvent &e : more.events)
        script->events.push_back(KeyEvent{e.frame + shift, e.usage, e.down});
    script->endFrame = more.endFrame + shift;
}

std::string Script_NameChar(const std::string &text, std::size_t pos) {
    if (pos >= text.size()) return "?";
    unsigned char c = static_cast<unsigned char>(text[pos]);
    char buf[32];
    if (c >= 0x80) {
        // A whole, shortest-form UTF-8 sequence is named as the character it is.
        int n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (n > 0 && pos + n <= text.size()) {
            // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask
            // 0x1F, leaving 3; shifted by 6 and joined with 0x29 that is 0xE9.
            std::uint32_t cp = c & (0x7F >> n);
            bool ok = true;
            for (int i = 1; i < n; ++i) {
                unsigned char k = static_cast<unsigned char>(text[pos + i]);
                if ((k & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (k & 0x3F);
            }
            // The smallest code point that needs each length, by n: E0 82 80 decodes to 0x80,
            // below 0x800, so it is no shortest form. Surrogates and the control codes below 0xA0
            // are refused too, and all of these are named by their first byte's code.
            const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000) &&
                cp >= 0xA0) {
                std::snprintf(buf, sizeof buf, " (U+%04X)", static_cast<unsigned>(cp));
                return "'" + text.substr(pos, n) + "'" + buf;
            }
        }
        std::snprintf(buf, sizeof buf, "0x%02X", c);
        return buf;
    }
    return Shown(static_cast<char>(c));
}

namespace {

// Why a text cannot be typed as it stands, or "" when it can: the console key only as the
// last key of the last text, no character that no key types, and no more characters than
// the edit line holds (the console key closing the console is a key, not one of them).
std::string TextRefusal(const std::string &text, bool last, bool several) {
    const bool closes = !text.empty() && text.back() == '~';
    const std::size_t chars = closes ? text.size() - 1 : text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '~' && text[i] != '`') continue;
        if (i == chars && last) break;
        return "character " + Script_NameChar(text, i) + " is the console key: " +
               (several ? "only the last text may end with ~" : "a text may only end with ~") +
               " (to close the console)";
    }
    for (std::size_t i = 0; i < chars; ++i) {
        bool shift = false;
        if (Key_UsageForChar(text[i], &shift) < 0 || text[i] == '\n')
            return "character " + Script_NameChar(text, i) + " cannot be typed on a US keyboard";
    }
    if (chars > static_cast<std::size_t>(grapher::CON_MAXLINE))
        return std::to_string(chars) + " characters, more than the " +
               std::to_string(grapher::CON_MAXLINE) + " the edit line holds";
    return "";
}

}  // namespace

int Script_FromTexts(const std::vector<std::string> &texts, KeyScript *out, std::string *error,
                     const char *what) {
    *out = KeyScript();
    // Every text is checked before any is typed: a refused one leaves nothing to run.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string why = TextRefusal(texts[i], i + 1 == texts.size(), texts.size() > 1);
        if (why.empty()) continue;
        std::string which = texts.size() > 1 ? " " + std::to_string(i + 1) : "";
        *error = std::string(what) + which + ": " + why;
        return 0;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool closes = !texts[i].empty() && texts[i].back() == '~';
        Script_AddText(out, closes ? texts[i].substr(0, texts[i].size() - 1) : texts[i], nullptr);
        if (i + 1 < texts.size()) {
            Script_AddKey(out, kUsageEnter);
            Script_AddKey(out, kUsageEsc);
        }
        if (closes) Script_AddKey(out, kUsageGrave);
    }
    return 1;
}

std::uint64_t Script_SettledFrame(const KeyScript &script) {
    std::uint64_t last = script.events.empty() ? 0 : script.events.back().frame;
    // One key step from frame 1 is released at 2 and ends at 3, so it settles at 4; with wait 10
    // behind it the end, 13, is the later one.
    return last + 2 > script.endFrame ? last + 2 : script.endFrame;
}

// Queues nothing itself, so keys that an earlier script left down get no release from here.
void Script_Start(const KeyScript &script) {
    g_script = script;
    g_next = 0;
}

namespace {

int Feed(std::uint64_t frame, bool betweenFrames) {
    int fed = 0;
    while (g_next < g_script.events.size() && g_script.events[g_next].frame <= frame) {
        const KeyEvent &e = g_script.events[g_next++];
        std::uint8_t bytes[2];
        int n = e.down ? Key_MakeBytes(e.usage, bytes) : Key_BreakBytes(e.usage, bytes);
        Host_ToController(bytes, n, betweenFrames);
        ++fed;
    }
    if (fed) Host_DeliverKeys();
    return fed;
}

}  // namespace

int Script_Feed(std::uint64_t frame) { return Feed(frame, false); }

int Script_FeedNext() {
    if (g_next >= g_script.events.size()) return 0;
    return Feed(g_script.events[g_next].frame, true);
}

}  // namespace host
