// alphabet.h -- the alphabet of names, one table for the name trie, the registry, the
// compiler and the evaluator, and the walk of a name down a trie indexed by it.
#pragma once

namespace grapher {

enum {
    NAME_UNDERSCORE = 36,  // the index of '_', after the letters and the digits
    NAME_NCHARS = 37,      // character indexes 0-36: one child per index in either trie
    NAME_END = 37          // the index of the terminating zero byte
};

// Bytes are classified as ASCII by hand: a byte above 0x7F must never reach a ctype function,
// whose answer would depend on the locale (or be undefined for a negative char).
struct NameAlphabet {
    signed char index[256];
};

constexpr NameAlphabet MakeNameAlphabet() {
    NameAlphabet a{};
    for (int c = 0; c < 256; ++c) {
        int i = -1;
        if (c >= 'A' && c <= 'Z')
            i = c - 'A';
        else if (c >= 'a' && c <= 'z')
            i = c - 'a';
        else if (c >= '0' && c <= '9')
            i = 26 + c - '0';
        else if (c == '_')
            i = NAME_UNDERSCORE;
        else if (c == 0)
            i = NAME_END;
        a.index[c] = static_cast<signed char>(i);
    }
    return a;
}

inline constexpr NameAlphabet kNameAlphabet = MakeNameAlphabet();

// Character index of a name character: letters (case folded) 0-25, digits 26-35, '_' 36, the
// zero byte NAME_END, anything else (bytes 0x80-0xFF included) -1.
constexpr int Name_Index(int ch) { return kNameAlphabet.index[static_cast<unsigned char>(ch)]; }

// Index ranges of the alphabet, for the tables built on it.
constexpr bool Name_IsLetterIndex(int i) { return i >= 0 && i < 26; }
constexpr bool Name_IsDigitIndex(int i) { return i >= 26 && i < 36; }

// The node of a trie reached by the first len bytes of s (no terminator needed), or null when
// one of them is not a name character or the path leaves the trie.  Node is any node type
// with a child pointer per character index.
template <typename Node>
Node *Name_Walk(Node *root, const char *s, int len) {
    if (!root || !s || len <= 0) return nullptr;
    Node *n = root;
    for (int k = 0; k < len && n; ++k) {
        const int i = Name_Index(s[k]);
        if (i < 0 || i == NAME_END) return nullptr;
        n = n->child[i];
    }
    return n;
}

}  // namespace grapher
