#!/usr/bin/env python3
"""The folder page made by two versions of the code, compared byte for byte.

    bench/compare_pages.py [BASE [HEAD]]

BASE and HEAD are git revisions (default: HEAD~1 and the work tree as it
is). Each is built for both architectures (the bench target alone, in
build/compare/), then writes the page of six folders made here (names in
and out of each code page, hidden entries, sizes at the unit bounds, times
in summer and winter, an empty folder, a large one) in four locale and time
zone pairs. Prints one line per page that differs and a summary; exits 1
when any does.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
import winenv  # noqa: E402

ARCHES = ("i686", "x86_64")
SETTINGS = (("en_US.UTF-8", "UTC"), ("en_US.UTF-8", "America/New_York"),
            ("zh_CN.UTF-8", "UTC"), ("zh_CN.UTF-8", "Asia/Shanghai"))
WORK = os.path.join(ROOT, "build", "compare")

WINTER = 1420070400 + 13 * 3600 + 5 * 60 + 9  # 2015-01-01 13:05:09 UTC
SUMMER = 1435708800 + 23 * 3600 + 59 * 60     # 2015-07-01 23:59:00 UTC
MIDNIGHT = 1425772800                         # 2015-03-08 00:00:00 UTC


def build(rev, label):
    """bench.exe of rev for each architecture; rev None is the work tree."""
    src = os.path.join(WORK, label, "src")
    if rev is None:
        src = ROOT
    else:
        shutil.rmtree(src, ignore_errors=True)
        os.makedirs(src)
        archive = subprocess.run(["git", "-C", ROOT, "archive", rev], check=True,
                                 stdout=subprocess.PIPE).stdout
        subprocess.run(["tar", "x", "-C", src], input=archive, check=True)
    exes = {}
    for arch in ARCHES:
        out = os.path.join(WORK, label, arch)
        if not os.path.isfile(os.path.join(out, "build.ninja")):
            subprocess.run(["cmake", "-S", src, "-B", out, "-G", "Ninja",
                            "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                            "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/toolchain-%s.cmake" % (src, arch)],
                           check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", out, "--target", "bench"], check=True,
                       stdout=subprocess.DEVNULL)
        exes[arch] = os.path.join(out, "bench", "bench.exe")
    return exes


def touch(path, when, size=None, folder=False):
    if folder:
        os.makedirs(path, exist_ok=True)
    else:
        with open(path, "ab") as f:
            if size is not None:
                f.truncate(size)
    os.utime(path, (when, when))


def make_folders(top):
    """Six folders, each as a list of its entries' times set last."""
    folders = []

    def folder(name):
        path = os.path.join(top, name)
        os.makedirs(path)
        folders.append(path)
        return path

    f = folder("mixed")
    for i, name in enumerate(["zeta", "_x", "cherry", "Banana", "Banana split", "apple",
                              "readme", "README", "ReadMe", "abcdefgh", "ABCDEFGH1",
                              "abcdefgh2", "it's & more", "100% a+b #1", "~tilde"]):
        touch(os.path.join(f, name), (WINTER, SUMMER, MIDNIGHT)[i % 3], size=i * 517)
    for name in ["Images", "(1)", "-old", "zeta.d"]:
        touch(os.path.join(f, name), SUMMER, folder=True)
    for size in (0, 1023, 1024, 1280, 1048575, 1048576, 5 << 30):
        touch(os.path.join(f, "size %d" % size), WINTER, size=size)
    touch(os.path.join(f, "year 2100"), 4102444800 + 3600)

    f = folder("western")
    for i, name in enumerate(["\u00e9t\u00e9", "\u00fcber", "Se\u00f1or", "\u20ac price",
                              "na\u00efve", "\u00c5ngstr\u00f6m", "caf\u00e9", "CAF\u00c9"]):
        touch(os.path.join(f, name), (SUMMER, WINTER)[i % 2], size=i)

    f = folder("eastern")
    for i, name in enumerate(["\u56fe\u7247.jpg", "\u4e2d\u6587", "\u65e5\u672c\u8a9e.txt",
                              "\u0431\u0443\u043a\u0432\u044b", "\u0e44\u0e17\u0e22",
                              "mixed \u4e2d abc", "\u4e57.bin"]):
        touch(os.path.join(f, name), (WINTER, SUMMER)[i % 2], size=1000 * i)
    touch(os.path.join(f, "\u6587\u4ef6\u5939"), SUMMER, folder=True)

    folder("empty")

    f = folder("large")
    for i in range(3000):
        touch(os.path.join(f, "entry %05d %s" % ((i * 7919) % 3000, "abcdefghij"[i % 10] * (i % 7))),
              WINTER + i * 3607, size=i * 13)

    f = folder("prefixes")
    for i in range(200):
        touch(os.path.join(f, "SamePrefix" + ("x" * (i % 9)) + str(i)), SUMMER - i * 86400)

    os.utime(top, (MIDNIGHT, MIDNIGHT))
    return folders


def pages(exe, folders, locale, tz, out_dir):
    """The page of each folder written by exe under one locale and zone."""
    os.makedirs(out_dir, exist_ok=True)
    with winenv.WineSession(locale, tz) as session:
        for path in folders:
            out = os.path.join(out_dir, os.path.basename(path) + ".html")
            run = session.run(["wine", exe, "page", winenv_path(path), winenv_path(out)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if run.returncode != 0:
                raise SystemExit("%s page %s failed with %d" % (exe, path, run.returncode))
    return out_dir


def winenv_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else "HEAD~1"
    head = sys.argv[2] if len(sys.argv) > 2 else None
    os.makedirs(WORK, exist_ok=True)
    builds = {"base": build(base, "base"), "head": build(head, "head")}
    with tempfile.TemporaryDirectory(dir=WORK) as tmp:
        folders = make_folders(os.path.join(tmp, "folders"))
        differ = total = 0
        for arch in ARCHES:
            for locale, tz in SETTINGS:
                made = {side: pages(builds[side][arch], folders, locale, tz,
                                    os.path.join(tmp, side, arch, locale, tz.replace("/", "_")))
                        for side in builds}
                for path in folders:
                    name = os.path.basename(path) + ".html"
                    a = open(os.path.join(made["base"], name), "rb").read()
                    b = open(os.path.join(made["head"], name), "rb").read()
                    total += 1
                    if a != b:
                        differ += 1
                        print("differs: %s %s %s %s (%d and %d bytes)"
                              % (arch, locale, tz, name, len(a), len(b)))
        print("%d of %d pages differ (%s against %s)" % (differ, total, head or "work tree", base))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
