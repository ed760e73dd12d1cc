#!/usr/bin/env python3
"""make bench: the viewer against its limits, each figure beside a peer that
does the least the same work can take, measured in turns in one run.

Makes its data in build/bench/ once (sparse files where it can), runs
bench.exe under Wine for both architectures and, for the development
engine, the viewer itself (bench/devengine.py), and prints one line a
figure:

    bench NAME: ours X, peer Y, ratio R (target T)

with minimum and median of each, then a summary. Nothing here is a test:
it prints figures and judges them against their targets, no more.

    bench/run.py [--quick] [--skip-engine]
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import winenv  # noqa: E402

DATA = os.path.join(ROOT, "build", "bench")
ARCHES = ("i686", "x86_64")
THROUGHPUT_MIB = 256


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---- data -------------------------------------------------------------------

def make_folder(path, entries, seed):
    """A folder of entries files with varied names, sizes and write times;
    a few sub-folders among them."""
    os.makedirs(path, exist_ok=True)
    rng = random.Random(seed)
    words = ["Photo", "report", "Chapter", "scan", "IMG", "notes", "draft", "Page", "audio",
             "clip", "Übersicht", "café", "data", "summary", "_old", "-copy", "(2)"]
    exts = [".jpg", ".pdf", ".txt", ".png", ".docx", ".mp3", ".webm", ".html", ".zip", ""]
    now = time.time()
    for i in range(entries):
        name = "%s %d%s" % (rng.choice(words), rng.randrange(10 ** 6), rng.choice(exts))
        full = os.path.join(path, name)
        if os.path.exists(full):
            full = os.path.join(path, "%06d %s" % (i, name))
        if i % 97 == 0:
            os.mkdir(full)
        else:
            with open(full, "wb") as f:
                f.truncate(rng.choice([0, 17, 1023, 1536, 40000, 1 << 20, 5 << 30]))
        stamp = now - rng.randrange(10 * 365 * 86400)
        os.utime(full, (stamp, stamp))


# The small files: types a publication is made of, whose classes every
# Windows system has (set up in each session, as the test prefix lacks
# them), and one type no system knows.
SMALL_TYPES = {".jpg": "image/jpeg", ".png": "image/png", ".css": "text/css",
               ".txt": "text/plain", ".html": "text/html"}
SMALL_COUNT = 2000


def made(name, version, make):
    """Makes DATA/name once: again only when its version changes."""
    path = os.path.join(DATA, name)
    stamp = path + ".made"
    if os.path.exists(path) and os.path.isfile(stamp) and open(stamp).read().strip() == version:
        return
    print("bench: making %s" % path, flush=True)
    if os.path.isdir(path):
        shutil.rmtree(path)
    make(path)
    with open(stamp, "w") as f:
        f.write(version + "\n")


def make_small(path, extensions):
    os.makedirs(path)
    rng = random.Random(2)
    for i in range(SMALL_COUNT):
        with open(os.path.join(path, "s%05d%s" % (i, extensions[i % len(extensions)])), "wb") as f:
            f.write(rng.randbytes(4096))


def make_data():
    os.makedirs(DATA, exist_ok=True)

    def random_file(path):
        rng = random.Random(1)
        with open(path, "wb") as f:
            for _ in range(THROUGHPUT_MIB):
                f.write(rng.randbytes(1 << 20))

    def sparse_file(path):
        with open(path, "wb") as f:
            f.truncate(4 << 30)

    made("throughput.bin", str(THROUGHPUT_MIB), random_file)
    made("4gib.bin", "1", sparse_file)
    for entries in (1000, 10000, 100000):
        made("folder-%d" % entries, "1", lambda p, n=entries: make_folder(p, n, n))
    made("small", "2", lambda p: make_small(p, sorted(SMALL_TYPES)))
    made("small-unknown-type", "1", lambda p: make_small(p, [".vwdat"]))


# ---- figures ----------------------------------------------------------------

RESULTS = []


def seconds_text(s):
    if s >= 1:
        return "%.2f s" % s
    if s >= 1e-3:
        return "%.2f ms" % (s * 1e3)
    return "%.1f us" % (s * 1e6)


def report_pairs(name, pairs, target, unit=seconds_text, ok=True, extra=""):
    """A figure of (ours, peer) pairs: each side's median and minimum, and
    the median and minimum of the ratios pair by pair, judged against
    target (the highest median ratio); ok=False misses it whatever the
    ratio (a run cut off before its end)."""
    ours = [a for a, _ in pairs]
    peer = [b for _, b in pairs]
    ratios = [a / b for a, b in pairs if b > 0]
    median = statistics.median(ratios) if ratios else float("nan")
    if target is None:  # a figure that says where the time goes
        judged = "(no target)%s" % extra
    else:
        ok = ok and median <= target
        RESULTS.append((name, ok))
        judged = "(target <= %g)%s %s" % (target, extra, "ok" if ok else "MISSED")
    print("bench %s: ours %s (min %s), peer %s (min %s), ratio %.3f (min %.3f) %s"
          % (name, unit(statistics.median(ours)), unit(min(ours)), unit(statistics.median(peer)),
             unit(min(peer)), median, min(ratios), judged), flush=True)
    return median


def report_value(name, text, target, ok):
    """A figure that is no ratio: text says ours and the peer's."""
    RESULTS.append((name, ok))
    print("bench %s: %s (target %s) %s" % (name, text, target, "ok" if ok else "MISSED"),
          flush=True)


def mib(n):
    return "%+.2f MiB" % (n / 2 ** 20)


class Bench:
    """bench.exe of one architecture, in one Wine session."""

    def __init__(self, session, arch):
        self.session = session
        self.arch = arch
        self.exe = os.path.join(ROOT, "build", arch, "bench", "bench.exe")

    def run(self, *args):
        out = self.session.run(["wine", self.exe] + [str(a) for a in args], capture_output=True,
                               text=True, timeout=1800)
        if out.returncode != 0:
            raise RuntimeError("bench.exe %s: exit %d: %s" % (" ".join(map(str, args)),
                                                               out.returncode, out.stderr[-500:]))
        return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]

    def pairs(self, *args):
        return [(r["ours"], r["peer"]) for r in self.run(*args)]


def pure_benchmarks(arch, quick):
    reps = 5 if quick else 15
    with winenv.WineSession() as session:
        b = Bench(session, arch)
        data = wine_path(DATA)
        # A pass takes some 30 ms and single pairs differ by up to 15%:
        # more pairs than elsewhere, for a steadier median.
        for piece in (32768, 65536):
            report_pairs("throughput-%dk/%s" % (piece // 1024, arch),
                         b.pairs("throughput", data + "\\throughput.bin", piece, 3 * reps), 1.02)
        memory = {side: b.run("memory", data + "\\4gib.bin", 32768, side)[0]
                  for side in ("handler", "bare")}
        ours, peer = memory["handler"], memory["bare"]
        report_value("memory-4gib/%s" % arch,
                     "ours %s (peak working set %s, %d bytes read in %.1f s; the first "
                     "request, before, %s once), peer %s (peak working set %s)"
                     % (mib(ours["pagefile_growth"]), mib(ours["peak_working_set_growth"]),
                        ours["read"], ours["seconds"], mib(ours["first_request"]),
                        mib(peer["pagefile_growth"]), mib(peer["peak_working_set_growth"])),
                     "growth < 1 MiB",
                     ours["pagefile_growth"] < 2 ** 20 and ours["read"] == 4 << 30)
        per_entry, bare_per_entry = {}, {}
        for entries in (1000, 10000, 100000):
            folder = data + "\\folder-%d" % entries
            inner = 100000 // entries // 5 or 1
            rows = b.run("listing", folder, max(3, reps // (1 if entries < 100000 else 3)), inner)
            report_pairs("folder-page-%d/%s" % (entries, arch),
                         [(r["ours"] / inner, r["peer"] / inner) for r in rows], 1.25)
            per_entry[entries] = [r["ours"] / inner / r["entries"] for r in rows]
            bare_per_entry[entries] = [r["peer"] / inner / r["entries"] for r in rows]
            page = rows[0]["page"]
            peaks = {of: b.run("peak", folder, of)[0]["growth"] for of in ("page", "enumeration")}
            above = peaks["page"] - peaks["enumeration"]
            report_value("folder-page-%d-memory/%s" % (entries, arch),
                         "ours %s, peer %s: %s above the enumeration, %.2f x the page of %s"
                         % (mib(peaks["page"]), mib(peaks["enumeration"]), mib(above),
                            above / page, mib(page)),
                         "<= 2 x the page", above <= 2 * page)
        # Cost per entry at 100,000 against that at 1,000, run by run.
        report_pairs("folder-page-per-entry-100000-vs-1000/%s" % arch,
                     list(zip(per_entry[100000], per_entry[1000])), 1.1)
        report_pairs("folder-enumeration-per-entry-100000-vs-1000/%s" % arch,
                     list(zip(bare_per_entry[100000], bare_per_entry[1000])), None,
                     extra=": the bare enumeration's own growth")
        # What the page adds to the enumeration, per entry: the sort's
        # n log n is in it.
        own = {n: [a - b for a, b in zip(per_entry[n], bare_per_entry[n])] for n in per_entry}
        report_pairs("folder-page-beyond-enumeration-per-entry-100000-vs-1000/%s" % arch,
                     list(zip(own[100000], own[1000])), None,
                     extra=": the page's time less the enumeration's, run by run")
        report_pairs("folder-pages-8-at-once/%s" % arch,
                     b.pairs("concurrent", data + "\\folder-100000", 8, 3 if quick else 5), 2.0)
        # The system's own share: the enumerations alone, eight at once.
        report_pairs("folder-enumerations-8-at-once/%s" % arch,
                     b.pairs("concurrent", data + "\\folder-100000", 8, 3, "bare"), None,
                     extra=": the bare enumerations of the same folder")
        for ext, mime_type in SMALL_TYPES.items():
            session.reg_add("HKCR\\" + ext, "Content Type", mime_type)
        report_pairs("small-requests-2000/%s" % arch,
                     b.pairs("small", data + "\\small", reps), 1.3)
        # A type without a key is asked of the registry every time: the
        # answers a page could make up are never kept.
        report_pairs("small-requests-2000-unknown-type/%s" % arch,
                     b.pairs("small", data + "\\small-unknown-type", reps), None,
                     extra=": files of a type without a class key")


def engine_benchmarks(quick):
    """The viewer with the development engine (x86_64 only), beside a
    minimal client of the same engine and beside the engine's own file
    scheme."""
    import devengine  # the end-to-end helpers it needs are only looked up here

    work = os.path.join(DATA, "devengine")
    reps = 3 if quick else 5
    report_pairs("start-up/x86_64", devengine.start_up(work, reps), 1.05)
    first_frames(devengine, work, 4 if quick else 8)
    report_pairs("xhr-100mib/x86_64", devengine.xhr_large(work, reps), 1.0)
    report_pairs("xhr-500-small/x86_64", devengine.xhr_small(work, reps), 1.0)
    # The engine's path for a custom scheme costs what it costs: against a
    # handler that does almost nothing, what ours adds to it.
    report_pairs("xhr-500-small-vs-least-local/x86_64", devengine.xhr_small_least(work, 2 * reps),
                 1.05)
    memory_reloads(devengine, work, 1 if quick else 3)
    pages = devengine.folder_page(work, 3, 10000)
    report_pairs("engine-folder-page-10000/x86_64", pages, 0.5, unit=measured_text)
    # Where that time goes: the same page with an addRow that does nothing
    # leaves the engine's parsing of the row scripts alone.
    report_pairs("engine-folder-page-10000-vs-rowless/x86_64",
                 devengine.folder_page(work, 3, 10000, peer="rowless"), None,
                 unit=measured_text, extra=": the peer is our page whose addRow does nothing")
    # Linear means the page of ten times the entries within twelve times
    # the time; a run that has not ended by then has missed it already.
    ten_thousand = statistics.median(ours for ours, _ in pages)
    bound = 12 * ten_thousand
    large = devengine.folder_page(work, 1, 100000, bound=bound + 5)
    ours, peer = large[0]
    # Ours at 100,000 against ours at 10,000: the peer here is the same
    # page ten times smaller.
    report_pairs("engine-folder-page-100000-linear/x86_64", [(ours, ten_thousand)], 12,
                 unit=measured_text, ok=ours.complete,
                 extra="; the file scheme's listing of 100,000: %s" % measured_text(peer))


def first_frames(devengine, work, starts):
    """What a reader sees of the start: white or dark frames before the
    cover (none, for the viewer), and the time to the cover against the
    minimal client, start by start."""
    pairs = devengine.first_frames(work, starts)
    ours = [o for o, _ in pairs]
    peer = [p for _, p in pairs]

    def count(frames, kind):
        return sum(1 for f in frames if getattr(f, kind) is not None)
    white, dark = count(ours, "white") + count(ours, "white_after"), count(ours, "dark")
    report_value("first-frames/x86_64",
                 "ours %d of %d starts with a white frame, %d with a dark one; peer %d and %d "
                 "(first frame: ours %.3f s, peer %.3f s, medians)"
                 % (white, len(ours), dark, count(peer, "white"), count(peer, "dark"),
                    statistics.median(o.first for o in ours),
                    statistics.median(p.first for p in peer)),
                 "none", white == 0 and dark == 0)
    covered = [(o.cover, p.cover) for o, p in pairs if o.cover and p.cover]
    report_pairs("first-frames-cover/x86_64", covered, 1.02,
                 ok=len(covered) == len(pairs))


def memory_reloads(devengine, work, rounds):
    """The renderer's growth over 100 reloads of the sample, ours against
    the minimal client's, rounds in turns."""
    runs = devengine.memory_reloads(work, 100, rounds)
    growth = [o.growth - p.growth for o, p in runs]
    ours = statistics.median(o.growth for o, _ in runs)
    peer = statistics.median(p.growth for _, p in runs)
    report_value("memory-100-reloads/x86_64",
                 "ours %s (renderer %s), peer %s (renderer %s), medians of %d rounds; ours less "
                 "the peer's, round by round: %s"
                 % (mib(ours), mib(statistics.median(o.renderer_growth for o, _ in runs)),
                    mib(peer), mib(statistics.median(p.renderer_growth for _, p in runs)),
                    len(runs), ", ".join(mib(g) for g in growth)),
                 "<= the peer's + 2 MiB", ours <= peer + 2 * 2 ** 20)


def measured_text(value):
    """Seconds of a run that may have been cut off at its bound."""
    text = seconds_text(value)
    if getattr(value, "complete", True):
        return text
    return "%s cut off (%s)" % (text, value.note)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="fewer repetitions")
    ap.add_argument("--skip-engine", action="store_true", help="no development engine figures")
    args = ap.parse_args()
    started = time.time()
    make_data()
    print("bench: %d processors" % os.cpu_count(), flush=True)
    for arch in ARCHES:
        pure_benchmarks(arch, args.quick)
    if not args.skip_engine:
        engine_benchmarks(args.quick)
    missed = [name for name, ok in RESULTS if not ok]
    print("bench summary: %d figures, %d within their targets, %d missed%s; %.0f s"
          % (len(RESULTS), len(RESULTS) - len(missed), len(missed),
             (" (" + ", ".join(missed) + ")") if missed else "", time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
