// optdoc.cpp -- writes the host options into the documents from their one table
// (host/optiontable.cpp): README.md's and docs/manual.md's tables, the manual page's synopsis
// and OPTIONS, each between its two marker lines; --check says which file is out of date.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/outfile.h"
#include "host/options.h"

namespace {

using host::HostOption;
using host::kHostOptionCount;
using host::kHostOptions;
using host::OptionKind;

const char kUsage[] =
    "usage: optdoc --check SOURCE-DIR   say which document is out of date with the table\n"
    "       optdoc --write SOURCE-DIR   bring them up to date\n"
    "       optdoc --values             the options that take a value, one a line\n";

// ---- markdown: one table row an option ----

// The option's names with their value, in backticks ("`-e TEXT`, `--type TEXT`").
std::string MarkdownHead(const HostOption &o) {
    std::string value;
    if (o.choices != nullptr) {
        for (const char *p = o.choices; *p; ++p)
            value += *p == '|' ? std::string("\\|") : std::string(1, *p);
    } else if (o.arg != nullptr) {
        value = o.arg;
    }
    std::string head;
    for (const char *n : o.names) {
        if (n == nullptr) continue;
        if (!head.empty()) head += ", ";
        head += std::string("`") + n + (value.empty() ? "" : " " + value) + "`";
    }
    return head;
}

std::string MarkdownTable(bool readme) {
    std::string out = "| option | meaning |\n| --- | --- |\n";
    for (std::size_t i = 0; i < kHostOptionCount; ++i) {
        const HostOption &o = kHostOptions[i];
        const char *cell = readme && o.readme != nullptr ? o.readme : o.manual;
        out += "| " + MarkdownHead(o) + " | " + cell + " |\n";
    }
    // A blank line ends the table, so the end marker cannot be taken for a row of it.
    return out + "\n";
}

// ---- roff: the manual page ----

std::string Roff(const char *s) {
    std::string out;
    for (; *s; ++s) out += *s == '-' ? std::string("\\-") : std::string(1, *s);
    return out;
}

// Every name the manual page shows: the names, then the alias.
std::vector<const char *> ManNames(const HostOption &o) {
    std::vector<const char *> names;
    for (const char *n : {o.names[0], o.names[1], o.alias})
        if (n != nullptr) names.push_back(n);
    return names;
}

// The words of choices ("us|host").
std::vector<std::string> Choices(const char *choices) {
    std::vector<std::string> words(1);
    for (const char *p = choices; *p; ++p) {
        if (*p == '|')
            words.emplace_back();
        else
            words.back() += *p;
    }
    return words;
}

// The .TP head of an option: .B or .BR for names alone, .BI with a value, .BR with choices
// (names and choices bold, the signs between them roman).
std::string ManHead(const HostOption &o) {
    const std::vector<const char *> names = ManNames(o);
    std::string head;
    if (o.choices != nullptr) {
        const std::vector<std::string> words = Choices(o.choices);
        head = ".BR";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) head += " \", \"";
            head += " \"" + Roff(names[i]) + " " + Roff(words[0].c_str()) + "\"";
            for (std::size_t w = 1; w < words.size(); ++w) head += " | " + Roff(words[w].c_str());
        }
    } else if (o.arg != nullptr) {
        head = ".BI";
        for (std::size_t i = 0; i < names.size(); ++i) {
            head += " " + Roff(names[i]) + " \" " + Roff(o.arg);
            head += i + 1 < names.size() ? "\\fR, \"" : "\"";
        }
    } else if (names.size() == 1) {
        head = ".B " + Roff(names[0]);
    } else {
        head = ".BR";
        for (std::size_t i = 0; i < names.size(); ++i)
            head += (i > 0 ? " \", \" " : " ") + Roff(names[i]);
    }
    return head;
}

std::string ManOptions() {
    std::string out;
    for (std::size_t i = 0; i < kHostOptionCount; ++i) {
        const HostOption &o = kHostOptions[i];
        out += ".TP\n" + ManHead(o) + "\n" + o.man + "\n";
    }
    return out;
}

// One option in a synopsis line: .OP, or the repeated form "[-e TEXT] ...".
std::string SynopsisItem(const HostOption &o) {
    const std::string name = Roff(o.names[0]);
    if (o.repeats) {
        if (o.arg == nullptr) return ".RB [ " + name + " ]\\ .\\|.\\|.\n";
        return ".RB [ " + name + "\n.IR " + Roff(o.arg) + " ]\\ .\\|.\\|.\n";
    }
    std::string item = ".OP " + name;
    if (o.choices != nullptr) {
        const std::vector<std::string> words = Choices(o.choices);
        item += " " + Roff(words[0].c_str());
        for (std::size_t w = 1; w < words.size(); ++w) item += "\\fR|\\fB" + Roff(words[w].c_str());
    } else if (o.arg != nullptr) {
        item += " " + Roff(o.arg);
    }
    return item + "\n";
}

// The synopsis: a line for each front end (named by the option that chooses it, if any) with
// the settings that act there, headless also with its script on standard input, then the
// questions answered at once.
std::string ManSynopsis() {
    struct Run {
        unsigned front;
        const char *input;  // a further line: the run with this input alone, or null
    } const runs[] = {{host::kOptWindow, nullptr}, {host::kOptHeadless, ".RI < script\n"}};
    std::string out;
    for (const Run &run : runs) {
        std::string name = "grapher";
        for (std::size_t i = 0; i < kHostOptionCount; ++i)
            if (kHostOptions[i].kind == OptionKind::FrontEnd && kHostOptions[i].fronts == run.front)
                name += " " + Roff(kHostOptions[i].names[0]);
        const std::string sy = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
        out += ".SY " + sy + "\n";
        for (std::size_t i = 0; i < kHostOptionCount; ++i) {
            const HostOption &o = kHostOptions[i];
            if (o.kind == OptionKind::Setting && (o.fronts & run.front) != 0)
                out += SynopsisItem(o);
        }
        out += ".YS\n";
        if (run.input != nullptr) out += ".SY " + sy + "\n" + run.input + ".YS\n";
    }
    std::string answers;
    for (std::size_t i = 0; i < kHostOptionCount; ++i)
        if (kHostOptions[i].kind == OptionKind::Answer)
            answers += (answers.empty() ? "" : " | ") + Roff(kHostOptions[i].names[0]);
    if (!answers.empty()) out += ".SY grapher\n.BR " + answers + "\n.YS\n";
    return out;
}

// ---- the documents and their marked regions ----

struct Region {
    const char *name;       // what the marker lines call it
    std::string (*text)();  // what goes between them
};

struct Document {
    const char *path;  // from the source root
    bool roff;         // roff comments for markers, else HTML comments
    std::vector<Region> regions;
};

std::string ReadmeTable() { return MarkdownTable(true); }
std::string ManualTable() { return MarkdownTable(false); }

const std::vector<Document> &Documents() {
    static const std::vector<Document> docs = {
        {"README.md", false, {{"options", ReadmeTable}}},
        {"docs/manual.md", false, {{"options", ManualTable}}},
        {"docs/man/grapher.1", true, {{"synopsis", ManSynopsis}, {"options", ManOptions}}},
    };
    return docs;
}

std::string BeginMarker(const Document &d, const Region &r) {
    const std::string words =
        std::string(r.name) +
        ": made by optdoc from host/optiontable.cpp: edit the table, then run optdoc --write";
    return d.roff ? ".\\\" " + words : "<!-- " + words + " -->";
}

std::string EndMarker(const Document &d, const Region &r) {
    const std::string words = std::string("end of ") + r.name;
    return d.roff ? ".\\\" " + words : "<!-- " + words + " -->";
}

// The line that is exactly marker: its start, or npos; *count says how many there are.
std::size_t FindLine(const std::string &text, const std::string &marker, int *count) {
    std::size_t found = std::string::npos;
    *count = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        if (text.compare(at, nl - at, marker) == 0 && nl - at == marker.size()) {
            if (*count == 0) found = at;
            ++*count;
        }
        at = nl + 1;
    }
    return found;
}

// The document with its regions made again; 0 with a message when a marker is missing,
// doubled or out of order.
int Rebuild(const Document &d, const std::string &old, std::string *out, std::string *error) {
    *out = old;
    for (const Region &r : d.regions) {
        const std::string begin = BeginMarker(d, r), end = EndMarker(d, r);
        int nb = 0, ne = 0;
        const std::size_t b = FindLine(*out, begin, &nb);
        const std::size_t e = FindLine(*out, end, &ne);
        if (nb != 1 || ne != 1 || e < b) {
            *error = std::string(d.path) + ": needs the line '" + begin + "' once, and after it '" +
                     end + "' once";
            return 0;
        }
        const std::size_t from = b + begin.size() + 1;
        out->replace(from, e - from, r.text());
    }
    return 1;
}

int ReadWhole(const std::string &path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return in.good() || in.eof();
}

// Where the document leaves the table's text: the first line that differs, as it is and as
// the table makes it.
std::string FirstDifference(const std::string &now, const std::string &made) {
    std::size_t at = 0, line = 1;
    for (;;) {
        const std::size_t a = now.find('\n', at), b = made.find('\n', at);
        const std::string x = now.substr(at, a == std::string::npos ? a : a - at);
        const std::string y = made.substr(at, b == std::string::npos ? b : b - at);
        if (x != y || a == std::string::npos || b == std::string::npos)
            return "  line " + std::to_string(line) + " is:        " + x +
                   "\n  the table makes it: " + y + "\n";
        at = a + 1;
        ++line;
    }
}

// A word as the shell reads it back: as it is when it holds nothing the shell gives a
// meaning to, else in single quotes (a quote in it closed, escaped and reopened).
std::string ShellWord(const std::string &w) {
    const char *plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-:,@%";
    if (!w.empty() && w.find_first_not_of(plain) == std::string::npos) return w;
    std::string out = "'";
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int Run(const char *self, const char *mode, const std::string &root) {
    const bool write = std::strcmp(mode, "--write") == 0;
    std::vector<const Document *> stale;
    std::vector<std::string> olds, fresh;
    for (const Document &d : Documents()) {
        std::string old, now, error;
        if (!ReadWhole(root + "/" + d.path, &old)) {
            std::fprintf(stderr, "optdoc: cannot read %s/%s\n", root.c_str(), d.path);
            return 1;
        }
        if (!Rebuild(d, old, &now, &error)) {
            std::fprintf(stderr, "optdoc: %s\n", error.c_str());
            return 1;
        }
        if (now == old) continue;
        stale.push_back(&d);
        olds.push_back(old);
        fresh.push_back(now);
    }
    if (!write) {
        for (std::size_t i = 0; i < stale.size(); ++i) {
            std::printf("optdoc: %s is out of date with host/optiontable.cpp\n", stale[i]->path);
            std::printf("%s", FirstDifference(olds[i], fresh[i]).c_str());
        }
        if (!stale.empty())
            std::printf("to bring %s up to date, run:\n  %s --write %s\n",
                        stale.size() == 1 ? "it" : "them", ShellWord(self).c_str(),
                        ShellWord(root).c_str());
        return stale.empty() ? 0 : 1;
    }
    for (std::size_t i = 0; i < stale.size(); ++i) {
        const std::string path = root + "/" + stale[i]->path;
        common::OutFile f;
        if (!common::Out_Open(&f, path.c_str()) ||
            !common::Out_Write(&f, fresh[i].data(), fresh[i].size()) || !common::Out_Commit(&f)) {
            char why[512];
            std::fprintf(stderr, "optdoc: %s\n", common::Out_Message(&f, why, sizeof why));
            common::Out_Abort(&f);
            return 1;
        }
    }
    for (const Document *d : stale) std::printf("optdoc: wrote %s\n", d->path);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--values") == 0) {
        for (std::size_t i = 0; i < kHostOptionCount; ++i)
            if (kHostOptions[i].arg != nullptr)
                for (const char *n :
                     {kHostOptions[i].names[0], kHostOptions[i].names[1], kHostOptions[i].alias})
                    if (n != nullptr) std::printf("%s\n", n);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc == 3 && (std::strcmp(argv[1], "--check") == 0 || std::strcmp(argv[1], "--write") == 0))
        return Run(argv[0], argv[1], argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
