// keyscript.cpp -- parsing key scripts and feeding their keys to the machine, frame by frame.

#include "host/headless/keyscript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/keytable.h"
#include "pc/machine.h"

namespace host {

namespace {

KeyScript g_script;
std::size_t g_next = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(const std::string &s) {
    std::string r = s;
    for (char &c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// A character as the message shows it: itself when printable, else its code.
std::string Shown(char c) {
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
    void Add(std::uint64_t f, int usage, bool down) {
        s->events.push_back(KeyEvent{f, static_cast<std::uint8_t>(usage), down});
    }
};

// One step; 1 when good, 0 with the reason in *why.
int ParseStep(const std::string &line, Builder *b, std::string *why) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p == line.size() || line[p] == '#') return 1;
    std::size_t k = p;
    while (k < line.size() && !IsBlank(line[k])) ++k;
    std::string word = Lower(line.substr(p, k - p));

    if (word == "type") {
        if (k == line.size()) {
            *why = "type needs a blank and the text to type";
            return 0;
        }
        std::string text = line.substr(k + 1);  // exactly one blank separates it
        // Check the whole text first so a bad character leaves no half-typed step behind.
        for (char c : text) {
            bool shift = false;
            if (Key_UsageForChar(c, &shift) < 0 || c == '\n') {
                *why = "character " + Shown(c) + " cannot be typed on a US keyboard";
                return 0;
            }
        }
        for (char c : text) {
            bool shift = false;
            int u = Key_UsageForChar(c, &shift);
            if (shift) b->Add(b->frame, kUsageLShift, true);
            b->Add(b->frame, u, true);
            b->Add(b->frame + 1, u, false);
            if (shift) b->Add(b->frame + 1, kUsageLShift, false);
            b->frame += 2;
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
            b->Add(b->frame, u, word == "down");
            b->frame += 1;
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
        if (line.find('\0') != std::string::npos) {
            why = "NUL byte in the line";
        } else if (ParseStep(line, &b, &why)) {
            why.clear();
        }
        if (!why.empty()) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            *out = KeyScript();
            return 0;
        }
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
        *error = "cannot read key script '" + path + "': " + (refusal ? refusal : std::strerror(errno));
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

void Script_Start(const KeyScript &script) {
    g_script = script;
    g_next = 0;
}

int Script_Feed(std::uint64_t frame) {
    int fed = 0;
    while (g_next < g_script.events.size() && g_script.events[g_next].frame <= frame) {
        const KeyEvent &e = g_script.events[g_next++];
        std::uint8_t bytes[2];
        int n = e.down ? Key_MakeBytes(e.usage, bytes) : Key_BreakBytes(e.usage, bytes);
        for (int i = 0; i < n; ++i) vpc::QueueScan(bytes[i]);
        ++fed;
    }
    if (fed) Host_DeliverKeys();
    return fed;
}

int Script_FeedNext() {
    if (g_next >= g_script.events.size()) return 0;
    return Script_Feed(g_script.events[g_next].frame);
}

}  // namespace host
