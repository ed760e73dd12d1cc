#!/usr/bin/env python3
"""bench.exe runs every command it has, on data too small to time.

The bench drives the local scheme's handler with an engine of its own
making; when the handler starts to call a slot or an export that engine
lacks, the bench crashes, and only `make bench`, which no test runs, would
show it. Nothing here is timed: each command must end with code 0 and
print its JSON lines.

    bench_commands.py BENCH_EXE
"""

import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winenv  # noqa: E402


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_data(root):
    with open(os.path.join(root, "file.bin"), "wb") as f:
        f.write(os.urandom(300000))
    folder = os.path.join(root, "folder")
    os.makedirs(os.path.join(folder, "sub"))
    for i, ext in enumerate([".jpg", ".txt", ".html", ".css", ".vwdat", ""] * 3):
        with open(os.path.join(folder, "f%02d%s" % (i, ext)), "wb") as f:
            f.write(b"x" * (i * 100))


def main():
    exe = sys.argv[1]
    work = tempfile.mkdtemp(prefix="bench-commands-")
    failures = []
    try:
        make_data(work)
        data, folder = wine_path(os.path.join(work, "file.bin")), wine_path(os.path.join(work, "folder"))
        commands = [
            ["throughput", data, 32768, 1],
            ["memory", data, 65536],
            ["memory", data, 65536, "bare"],
            ["listing", folder, 1],
            ["peak", folder, "page"],
            ["peak", folder, "enumeration"],
            ["concurrent", folder, 2, 1],
            ["concurrent", folder, 2, 1, "bare"],
            ["small", folder, 1],
            ["page", folder, wine_path(os.path.join(work, "page.html"))],
        ]
        with winenv.WineSession() as session:
            for args in commands:
                line = " ".join(map(str, args))
                started = time.monotonic()
                # Into files, not pipes: the first Wine process of a prefix
                # leaves services behind that would hold a pipe open.
                with open(os.path.join(work, "out.txt"), "w+") as stdout, \
                        open(os.path.join(work, "err.txt"), "w+") as stderr:
                    code = session.run(["wine", exe] + [str(a) for a in args], stdout=stdout,
                                       stderr=stderr, timeout=300).returncode
                    stdout.seek(0)
                    stderr.seek(0)
                    output, errors = stdout.read(), stderr.read()
                lines = [json.loads(l) for l in output.splitlines() if l.startswith("{")]
                wrote_page = args[0] == "page" and os.path.getsize(os.path.join(work, "page.html"))
                if code != 0 or not (lines or wrote_page):
                    failures.append("%s: exit %d, %d figures\n%s" % (line, code, len(lines),
                                                                    errors[-800:]))
                print("bench.exe %s: exit %d, %d figures, %.1f s"
                      % (line, code, len(lines), time.monotonic() - started), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
