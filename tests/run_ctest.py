#!/usr/bin/env python3
"""make test's runner: every CTest entry of each build once; an end-to-end
test (label e2e) that failed runs once more, any other never does. It ends
with the list of the tests that passed only on their second run, so that a
flaky test shows even when the run as a whole passes.

    python3 tests/run_ctest.py [--jobs N] BUILD_DIR...

The end-to-end tests drive Wine, X and a real engine, all under the load of
every other test at once: one of them may lose a race with the machine, and
a fault of ours fails twice. A unit test runs no such race: failing once, it
has failed."""

import argparse
import os
import re
import subprocess
import sys

E2E_LABEL = "e2e"


def ctest(build, jobs, *extra):
    return subprocess.call(["ctest", "--test-dir", build, "--output-on-failure", "-j", str(jobs)]
                           + list(extra))


def failed_tests(build):
    """The names of the tests the last ctest run in build failed."""
    path = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    try:
        with open(path) as f:
            return [line.strip().split(":", 1)[1] for line in f if ":" in line]
    except OSError:
        return []


def labelled(build, label):
    out = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", label],
                         capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"Test\s+#\d+: (\S+)", out))


def run_build(build, jobs):
    """(passed, [tests that passed on their second run]) for one build."""
    if ctest(build, jobs) == 0:
        return True, []
    first = failed_tests(build)
    e2e = labelled(build, E2E_LABEL)
    others = [t for t in first if t not in e2e]
    again = [t for t in first if t in e2e]
    still = []
    if again:
        print("== %s: %s failed; once more: %s" % (build, ", ".join(first), ", ".join(again)),
              flush=True)
        if ctest(build, jobs, "-R", "^(%s)$" % "|".join(re.escape(t) for t in again)) != 0:
            still = failed_tests(build)
    passed_second = [t for t in again if t not in still]
    return not others and not still, passed_second


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("builds", nargs="+")
    args = ap.parse_args()
    ok = True
    second = []
    for build in args.builds:
        print("== tests, %s" % build, flush=True)
        passed, flaky = run_build(build, args.jobs)
        ok = ok and passed
        second += ["%s %s" % (build, t) for t in flaky]
    if second:
        print("== passed only on their second run (each a fault to find):")
        for line in second:
            print("   " + line)
    else:
        print("== no test needed a second run")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
