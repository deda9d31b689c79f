// window_title_main.cpp -- the window's titles for the window tests, from the host's own
// title forms (host/render.h), so that no test keeps a pattern of its own.
//   window_title text MODE | vga W H MODE | vesa W H MODE   the title (MODE in hex)
//   window_title --match [text [MODE] | vga|vesa [W H [MODE]]]
//       a pattern for xdotool search --name (a POSIX regular expression, basic or extended):
//       any window of grapher's, or of that kind, size and mode (what is left out is any)
//   window_title --size TITLE   "W H" of a graphics mode's title; status 1 for any other
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/render.h"
#include "pc/machine.h"

namespace {

const char kUsage[] =
    "usage: window_title text MODE | vga W H MODE | vesa W H MODE\n"
    "       window_title --match [text [MODE] | vga|vesa [W H [MODE]]]\n"
    "       window_title --size TITLE\n";

struct Kind {
    const char *word;
    vpc::DisplayKind kind;
    const char *form;  // after kTitlePrefix
    int numbers;       // the form's conversions: width, height, then the mode; or the mode
};
const Kind kKinds[] = {
    {"text", vpc::DisplayKind::Text, host::kTitleText, 1},
    {"vga", vpc::DisplayKind::Vga13, host::kTitleVga, 3},
    {"vesa", vpc::DisplayKind::Vesa, host::kTitleVesa, 3},
};

const Kind *KindOf(const char *word) {
    for (const Kind &k : kKinds)
        if (std::strcmp(word, k.word) == 0) return &k;
    return nullptr;
}

// A conversion of the forms: %d or %0NX.  Sets *hex and returns its length, or 0.
std::size_t Conversion(const char *p, bool *hex) {
    if (p[0] != '%') return 0;
    if (p[1] == 'd') {
        *hex = false;
        return 2;
    }
    if (p[1] == '0' && std::isdigit(static_cast<unsigned char>(p[2])) && p[3] == 'X') {
        *hex = true;
        return 4;
    }
    return 0;
}

bool Special(char c) { return std::strchr(".[]()*+?{}|^$\\", c) != nullptr; }

// The pattern of a form: its text as it is, each conversion a run of digits, or the number
// given for it (as the title would print it).
std::string Pattern(const char *form, const std::vector<long> &given) {
    std::string out;
    std::size_t next = 0;
    for (const char *p = form; *p;) {
        bool hex = false;
        const std::size_t n = Conversion(p, &hex);
        if (n == 0) {
            if (Special(*p)) out += '\\';
            out += *p++;
            continue;
        }
        if (next < given.size()) {
            char num[32];
            if (hex)  // %0NX: at least N hex digits
                std::snprintf(num, sizeof num, "%0*lX", p[2] - '0',
                              static_cast<unsigned long>(given[next]));
            else
                std::snprintf(num, sizeof num, "%ld", given[next]);
            out += num;
        } else {
            out += hex ? "[0-9A-F][0-9A-F]*" : "[0-9][0-9]*";
        }
        ++next;
        p += n;
    }
    return out;
}

// Reads text against a form: the numbers of its conversions, or false where it does not fit.
bool Scan(const char *form, const char *text, std::vector<long> *numbers) {
    numbers->clear();
    for (const char *p = form; *p;) {
        bool hex = false;
        const std::size_t n = Conversion(p, &hex);
        if (n == 0) {
            if (*text++ != *p++) return false;
            continue;
        }
        char *end = nullptr;
        if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
        numbers->push_back(std::strtol(text, &end, hex ? 16 : 10));
        text = end;
        p += n;
    }
    return *text == 0;
}

bool Number(const char *s, int base, long *out) {
    char *end = nullptr;
    *out = std::strtol(s, &end, base);
    return *s != 0 && *end == 0 && *out >= 0;
}

int Title(const Kind &k, char **args, int n) {
    if (n != k.numbers) return -1;
    vpc::DisplayState d{};
    d.kind = k.kind;
    long v[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        if (!Number(args[i], i + 1 == n ? 16 : 10, &v[i])) return -1;
    if (n == 3) {
        d.width = static_cast<int>(v[0]);
        d.height = static_cast<int>(v[1]);
    }
    d.mode = static_cast<std::uint16_t>(v[n - 1]);
    char title[128];
    host::Render_WindowTitle(d, title, sizeof title);
    std::printf("%s\n", title);
    return 0;
}

int Match(char **args, int n) {
    std::string prefix = Pattern(host::kTitlePrefix, {});
    if (n == 0) {
        std::printf("^%s\n", prefix.c_str());
        return 0;
    }
    const Kind *k = KindOf(args[0]);
    if (k == nullptr || n - 1 > k->numbers) return -1;
    std::vector<long> given;
    for (int i = 1; i < n; ++i) {
        long v = 0;
        // The mode is hex; a text mode's one number is its mode.
        if (!Number(args[i], i == k->numbers ? 16 : 10, &v)) return -1;
        given.push_back(v);
    }
    std::printf("^%s%s$\n", prefix.c_str(), Pattern(k->form, given).c_str());
    return 0;
}

int Size(const char *title) {
    const std::size_t np = std::strlen(host::kTitlePrefix);
    if (std::strncmp(title, host::kTitlePrefix, np) != 0) return 1;
    for (const Kind &k : kKinds) {
        std::vector<long> numbers;
        if (k.numbers == 3 && Scan(k.form, title + np, &numbers)) {
            std::printf("%ld %ld\n", numbers[0], numbers[1]);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int rc = -1;
    if (argc >= 2 && std::strcmp(argv[1], "--match") == 0) {
        rc = Match(argv + 2, argc - 2);
    } else if (argc == 3 && std::strcmp(argv[1], "--size") == 0) {
        rc = Size(argv[2]);
    } else if (argc >= 2 && KindOf(argv[1]) != nullptr) {
        rc = Title(*KindOf(argv[1]), argv + 2, argc - 2);
    }
    if (rc < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return rc;
}
