#!/usr/bin/env python3
"""Builds what a publisher ships, for each architecture given: a folder with
viewer.exe, a template title.dat and the note for the publisher
(resources/README-PUBLISHER.txt, with the document types the code lists),
and a zip of that folder, in build/package."""

import os
import re
import shutil
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "package")

NOTE = os.path.join(ROOT, "resources", "README-PUBLISHER.txt")
SHELL_FILTER = os.path.join(ROOT, "policy", "shell_filter.cpp")

ARCHES = {"i686": ("32-bit", "windows32"), "x86_64": ("64-bit", "windows64")}


def document_types():
    """The document types the shell may be given, as the code lists them."""
    text = open(SHELL_FILTER).read()
    block = re.search(r"kDocumentTypes\[\] = \{(.*?)\};", text, re.S).group(1)
    return re.findall(r'"([a-z0-9]+)"', block)


def note(ver, arch):
    """The publisher's note for one architecture, with CR LF line ends."""
    bits, cef_arch = ARCHES[arch]
    types = ", ".join(document_types())
    # Wrapped as the note's paragraphs are.
    lines, line = [], ""
    for word in types.split(" "):
        if line and len(line) + 1 + len(word) > 72:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    lines.append(line)
    text = open(NOTE, encoding="ascii").read()
    for token, value in (("@VERSION@", ver), ("@ARCH@", arch), ("@BITS@", bits),
                         ("@CEF_ARCH@", cef_arch), ("@DOCUMENT_TYPES@", "\n".join(lines))):
        text = text.replace(token, value)
    return text.replace("\n", "\r\n").encode("ascii")


def version():
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    return re.search(r"project\(\w+ VERSION ([0-9.]+)", text).group(1)


def package(arch, ver, out=OUT, exe=None):
    """Writes the folder and its zip into out; returns the zip's path."""
    exe = exe or os.path.join(ROOT, "build", arch, "viewer.exe")
    if not os.path.isfile(exe):
        sys.exit("package: %s is missing; run make build first" % exe)
    name = "flipbook-viewer-%s-%s" % (ver, arch)
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(exe, folder)
    # Marked as UTF-8, which an editor keeps when the publisher saves it.
    with open(os.path.join(folder, "title.dat"), "wb") as f:
        f.write(b"\xef\xbb\xbfYour Publication Title\r\n")
    with open(os.path.join(folder, "README-PUBLISHER.txt"), "wb") as f:
        f.write(note(ver, arch))
    archive = folder + ".zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for item in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, item), os.path.join(name, item))
    print("package: %s and %s" % (folder, archive))
    return archive


def main(argv):
    ver = version()
    for arch in argv or ARCHES:
        package(arch, ver)


if __name__ == "__main__":
    main(sys.argv[1:])
