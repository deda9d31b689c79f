// cfg.cpp -- the script runner: reads a script byte by byte, splits each line into a name
// part and a value part, and evaluates or assigns it.
#include "expr/cfg.h"

#include <cstdio>

#include "expr/eval.h"
#include "expr/onp.h"
#include "expr/vr.h"
#include "sys/platform.h"

namespace grapher {

namespace {

// One part of a line.  A byte past the 1023rd is not stored; the line is marked failed and
// the reading goes on to its end, so the next line starts where it should.
struct Part {
    char s[CFG_PARTSIZE];
    int n;
    bool over;
    void Add(int c) {
        if (n < CFG_PARTSIZE - 1)
            s[n++] = static_cast<char>(c);
        else
            over = true;
    }
    // Terminates, turns TABs into blanks and returns the text after the leading blanks.
    const char *Finish() {
        s[n] = 0;
        for (int k = 0; k < n; ++k)
            if (s[k] == '\t') s[k] = ' ';
        const char *p = s;
        while (*p == ' ') ++p;
        return p;
    }
};

}  // namespace

int Cfg_Exec(const char *path) {
    if (!path) return -1;
    std::FILE *f = Plat_OpenRead(path);
    if (!f) return -1;
    int result = 0, line = 0;
    Part name, value;
    // A read error never sets the end-of-file flag, so the loop below would spin on it for
    // ever: every byte is read through here, and an error ends the script.
    bool broken = false;
    auto next = [&]() {
        int c = std::fgetc(f);
        if (c == EOF && std::ferror(f)) broken = true;
        return c;
    };

    while (!broken && !std::feof(f)) {
        ++line;
        bool assign = false, quote = false, comment = false;
        name.n = value.n = 0;
        name.over = value.over = false;
        auto store = [&](int c) { (assign ? value : name).Add(c); };

        for (;;) {
            int c = next();
            // A line end is one byte and the byte after it is skipped unread: CR LF files
            // read right, bare CR or LF files lose the first byte of every following line.
            if (c == '\r' || c == '\n') {
                next();
                break;
            }
            if (c == '"') quote = !quote;
            if (c == EOF) break;
            if (comment) continue;
            if (c == '/') {
                int d = next();
                if (d == '/') {
                    comment = true;  // also inside quotes
                    continue;
                }
                store('/');
                if (d == EOF) break;
                if (d == '"') quote = !quote;
                if (d == '\r' || d == '\n') {
                    next();
                    break;
                }
                if (d == '=' && !quote) {
                    assign = true;
                    continue;
                }
                store(d);
                continue;
            }
            if (c == '=' && !quote) {
                assign = true;  // every '=' outside quotes is dropped; the first one splits
                continue;
            }
            store(c);
        }

        // The line the error cut is not run: "hwidth = 100" cut after its 1 would set 1.
        if (broken) break;
        if (name.over || value.over) {
            result = line;
            continue;
        }
        char *nm = const_cast<char *>(name.Finish());
        const char *val = value.Finish();
        if (!*nm && !*val) continue;

        if (assign) {
            // An empty value part evaluates like an empty text: 0, and the status that the
            // previous line left.
            float v = Expr_Comp(val);
            bool ok = false;
            if (Expr_CheckErr(nullptr) == EXPR_OK) {
                for (char *p = nm; *p; ++p)
                    if (*p == ' ') {
                        *p = 0;
                        break;
                    }
                ok = VR_Set(nm, &v, VR_FLOAT) != VR_FAIL;
            }
            if (!ok) result = line;
        } else {
            Expr_Comp(nm);
            if (Expr_CheckErr(nullptr) != EXPR_OK) result = line;
        }
    }
    std::fclose(f);
    // A file that opens but cannot be read is as good as one that cannot be opened.
    return broken ? -1 : result;
}

}  // namespace grapher
