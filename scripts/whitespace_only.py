#!/usr/bin/env python3
"""whitespace_only.py -- says whether a commit changes only white space (a formatting commit
should): every file it changes must read the same as in its parent with all white space taken
out.  Exits 0 when so, 1 naming each file that differs otherwise.
  scripts/whitespace_only.py [COMMIT]      (HEAD by default)"""
import re
import subprocess
import sys


def show(rev, path):
    r = subprocess.run(["git", "show", f"{rev}:{path}"], capture_output=True)
    return r.stdout if r.returncode == 0 else None


def main():
    rev = sys.argv[1] if len(sys.argv) > 1 else "HEAD"
    names = subprocess.run(["git", "diff", "--name-only", f"{rev}^", rev], capture_output=True,
                           text=True, check=True).stdout.split()
    bad = 0
    for path in names:
        old, new = show(f"{rev}^", path), show(rev, path)
        if old is None or new is None or re.sub(rb"\s", b"", old) != re.sub(rb"\s", b"", new):
            print(f"{rev}: {path} changes more than white space")
            bad = 1
    if not bad:
        print(f"{rev}: {len(names)} files, white space only")
    return bad


if __name__ == "__main__":
    sys.exit(main())
