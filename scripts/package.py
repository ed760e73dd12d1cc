#!/usr/bin/env python3
"""Builds what a publisher ships, for each architecture given: a folder with
viewer.exe, a template title.dat and a note for the publisher, and a zip of
that folder, in build/package."""

import os
import re
import shutil
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "package")

NOTE = """Flipbook Viewer {version} ({arch})
==================================

Copy these files into the folder of your publication, beside its
flipbook.html:

  viewer.exe   the viewer; readers start it to open the publication
  title.dat    the window's title: replace its first line with your
               publication's title (plain text in the reader's Windows code
               page; only the first line is used)

The viewer also needs the runtime files of the Chromium Embedded Framework,
CEF 3 branch 2623, for {bits} Windows ({cef_arch}), in the same folder:

  libcef.dll            the engine
  icudtl.dat            Unicode data
  natives_blob.bin      script engine start-up data
  snapshot_blob.bin
  cef.pak               engine resources
  cef_100_percent.pak
  cef_200_percent.pak
  cef_extensions.pak
  devtools_resources.pak
  d3dcompiler_47.dll    graphics (and d3dcompiler_43.dll where the runtime
  libEGL.dll            has it)
  libGLESv2.dll
  locales\\             the folder of language files (at least en-US.pak)

Take them from the same CEF 3 branch 2623 release for {cef_arch}: a runtime
of another branch or architecture does not start, and the viewer says
"Invalid CEF Library version" or names the missing file.

What readers get: the publication opens maximized; F11 switches to full
screen, Esc leaves it, F5 opens the publication again from its first page.
Links that open a new window go to the reader's own programs: web, mail
and phone addresses, folders, and documents of these types: pdf, txt, rtf,
csv, htm, html, xml, epub, jpg, jpeg, png, gif, bmp, tif, tiff, webp, svg,
ico, mp3, wav, wma, m4a, aac, flac, ogg, oga, opus, mp4, m4v, mov, avi, wmv,
mkv, webm, ogv, doc, docx, xls, xlsx, ppt, pptx, pps, ppsx, odt, ods, odp,
zip. Programs, scripts and every other type are never opened.
Pages can read local files and folders through local:// addresses, for
example local://C/Books/ lists the folder C:\\Books.
"""

ARCHES = {"i686": ("32-bit", "windows32"), "x86_64": ("64-bit", "windows64")}


def version():
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    return re.search(r"project\(\w+ VERSION ([0-9.]+)", text).group(1)


def package(arch, ver):
    bits, cef_arch = ARCHES[arch]
    exe = os.path.join(ROOT, "build", arch, "viewer.exe")
    if not os.path.isfile(exe):
        sys.exit("package: %s is missing; run make build first" % exe)
    name = "flipbook-viewer-%s-%s" % (ver, arch)
    folder = os.path.join(OUT, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(exe, folder)
    with open(os.path.join(folder, "title.dat"), "wb") as f:
        f.write(b"Your Publication Title\r\n")
    with open(os.path.join(folder, "README-PUBLISHER.txt"), "wb") as f:
        text = NOTE.format(version=ver, arch=arch, bits=bits, cef_arch=cef_arch)
        f.write(text.replace("\n", "\r\n").encode("ascii"))
    archive = folder + ".zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for item in sorted(os.listdir(folder)):
            z.write(os.path.join(folder, item), os.path.join(name, item))
    print("package: %s and %s" % (folder, archive))


def main(argv):
    ver = version()
    for arch in argv or ARCHES:
        package(arch, ver)


if __name__ == "__main__":
    main(sys.argv[1:])
