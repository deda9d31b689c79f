#!/usr/bin/env python3
# longfuncs.py -- lists the C++ functions longer than a limit (120 lines unless told), from
# the line their signature starts on to their closing brace, so long ones are seen early.
#   scripts/longfuncs.py [--max N] [--skip FILE]... DIR_OR_FILE...
# Exits 1 when it lists any.  A brace-counting reader, not a compiler: comments, strings,
# character literals and preprocessor lines are passed over; lambdas count with their function.
import argparse
import os
import re
import sys

SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b|\bextern\s*"C"')


def strip(text):
    """The text with comments, literals and preprocessor lines blanked, newlines kept."""
    out, i, n = [], 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == '#':
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append('\n')
                    i += 2
                    continue
                i += 1
            continue
        if c == '/' and text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
            continue
        if c == '/' and text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
            continue
        if c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(')' + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""' + '\n' * text.count('\n', i, end))
                i = end
                continue
        if c in '"\'':
            # a digit separator (1'000) is not a character literal
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        if c == '\n':
            line_start = True
        elif not c.isspace():
            line_start = False
        i += 1
    return ''.join(out)


def functions(text):
    """(name, first line, last line) of every function body outside another function."""
    s = strip(text)
    stack, found = [], []  # stack entries: (kind, start line, name)
    head_start = 0
    line = 1
    for i, c in enumerate(s):
        if c == '\n':
            line += 1
        elif c in ';{}':
            if c == '{':
                head = s[head_start:i]
                inside = any(k in ('function', 'block') for k, _, _ in stack)
                if inside:
                    kind = 'block'
                elif any(m.start() > head.rfind(')') for m in SCOPE.finditer(head)):
                    kind = 'scope'  # a namespace or a type, not `template <class T> f(T) {`
                elif ')' in head:
                    kind = 'function'
                else:
                    kind = 'block'  # an initializer
                lead = len(head) - len(head.lstrip())
                first = line - head.count('\n') + head[:lead].count('\n')
                m = re.search(r'([~\w:]+(?:operator\s*\S+)?)\s*\(', head)
                stack.append((kind, first, m.group(1) if m else '?'))
            elif c == '}' and stack:
                kind, first, name = stack.pop()
                if kind == 'function':
                    found.append((name, first, line))
            head_start = i + 1
    return found


def main():
    ap = argparse.ArgumentParser(description='C++ functions longer than a limit')
    ap.add_argument('--max', type=int, default=120)
    ap.add_argument('--skip', action='append', default=[], help='a file to pass over')
    ap.add_argument('paths', nargs='+')
    a = ap.parse_args()
    skip = {os.path.normpath(p) for p in a.skip}
    files = []
    for p in a.paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                files += [os.path.join(root, f) for f in names if f.endswith(('.cpp', '.h'))]
        else:
            files.append(p)
    long_ones = []
    for f in sorted(files):
        if os.path.normpath(f) in skip:
            continue
        with open(f, encoding='utf-8', errors='replace') as fh:
            for name, first, last in functions(fh.read()):
                if last - first + 1 > a.max:
                    long_ones.append((last - first + 1, f, first, name))
    for n, f, first, name in sorted(long_ones, reverse=True):
        print(f'{f}:{first}: {name}: {n} lines')
    return 1 if long_ones else 0


if __name__ == '__main__':
    sys.exit(main())
