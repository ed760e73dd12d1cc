#!/usr/bin/env python3
"""README.md and the publisher's note (resources/README-PUBLISHER.txt) say
what the code does: the document types the shell may be given
(policy/shell_filter.cpp) and the runtime files the viewer requires
(engine/runtime_files.cpp). Fails, naming the file and what differs, when
one of them drifts from the code; the packaged note fills in every token."""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import package  # noqa: E402


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def required_runtime_files():
    text = read("engine", "runtime_files.cpp")
    block = re.search(r"kRequiredRuntimeFiles\[\d+\] = \{(.*?)\};", text, re.S).group(1)
    return {"libcef.dll"} | {name.replace("\\\\", "\\") for name in re.findall(r'L"([^"]+)"', block)}


def main():
    faults = []
    types = package.document_types()
    readme = read("README.md")
    listed = re.search(r"local files of these types.*?:\n(.*?)\n\n", readme, re.S)
    readme_types = re.findall(r"[a-z0-9]+", listed.group(1)) if listed else []
    if readme_types != types:
        faults.append("README.md lists the document types %s; the code has %s"
                      % (readme_types, types))
    required = required_runtime_files()
    note = read("resources", "README-PUBLISHER.txt")
    marked = set(re.findall(r"^  (\S+)\s.*\(required\)$", note, re.M))
    if "locales\\en-US.pak is required" in note:
        marked.add("locales\\en-US.pak")
    if marked != required:
        faults.append("README-PUBLISHER.txt marks %s required; the viewer requires %s"
                      % (sorted(marked), sorted(required)))
    said = re.search(r"of the CEF 3 branch 2623 runtime, (.*?) are required", readme, re.S)
    readme_required = set(re.findall(r"`([^`]+)`", said.group(1))) if said else set()
    if readme_required != required:
        faults.append("README.md names %s required; the viewer requires %s"
                      % (sorted(readme_required), sorted(required)))
    for arch in package.ARCHES:
        left = re.findall(rb"@[A-Z_]+@", package.note("0", arch))
        if left:
            faults.append("the packaged note keeps %s" % left)
    for fault in faults:
        print("docs: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
