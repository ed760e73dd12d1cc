#!/usr/bin/env python3
"""The folder page's row lines for generated names, made by rowlines.exe
under Wine in one locale's code page, parsed back by node (check_rowlines.js).

    check_rowlines.py <rowlines.exe> <locale> [count] [seed]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import winenv  # noqa: E402


def main():
    exe, locale = sys.argv[1], sys.argv[2]
    count = sys.argv[3] if len(sys.argv) > 3 else "4000"
    seed = sys.argv[4] if len(sys.argv) > 4 else "20261221"
    with winenv.WineSession(locale) as session, tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rows.txt")
        with open(out, "wb") as f:
            run = session.run(["wine", exe, count, seed], stdout=f, stderr=subprocess.DEVNULL)
        if run.returncode != 0:
            print("rowlines.exe failed with %d" % run.returncode)
            return 1
        return subprocess.call(["node", os.path.join(HERE, "check_rowlines.js"), out])


if __name__ == "__main__":
    sys.exit(main())
