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
               publication's title (only the first line is used)


The title
---------
Save title.dat as your editor does: UTF-8, with or without a byte-order
mark, UTF-16, or the Windows code page of your readers. A byte-order mark
decides the encoding and is not shown. Without one, a line that is UTF-8
and holds more than plain ASCII is read as UTF-8, any other in the
reader's code page. On Chinese, Japanese and Korean Windows, whose code
pages take two bytes a character, a line without a mark is read as UTF-8
only where it holds a character beyond U+07FF (as Chinese text does), so
that a short title in that code page is never misread: a title of Latin,
Greek or Cyrillic letters reads right everywhere only with the mark. To be
safe everywhere, save title.dat as "UTF-8 with BOM". Without title.dat the
window's caption is the page's title.


The engine's files
------------------
The viewer needs the runtime files of the Chromium Embedded Framework,
CEF 3 branch 2623, for {bits} Windows ({cef_arch}), in the same folder.
Take them from one CEF 3 branch 2623 release for {cef_arch}: a runtime of
another branch or architecture does not start, and the viewer names the
file and what to copy where.

Required: without any of these the viewer says which is missing and does
not start (the engine would end at once, or show the book broken):

  libcef.dll            the engine
  icudtl.dat            Unicode data
  natives_blob.bin      the script engine's start-up code
  cef.pak               the engine's resources: page styles among them
  cef_100_percent.pak   pictures: the buttons of audio and video controls
  locales\\en-US.pak     the engine's own words (menus), English

Optional: the book starts and shows without them; ship them all the same:

  snapshot_blob.bin      the script engine's start-up data
  cef_200_percent.pak    pictures for high-resolution screens
  cef_extensions.pak
  devtools_resources.pak the developer tools
  d3dcompiler_47.dll     drawing with the graphics card (and
  libEGL.dll             d3dcompiler_43.dll where the runtime has it)
  libGLESv2.dll
  widevinecdmadapter.dll protected media
  locales\\               the other languages: the engine's words in the
                         reader's language, English without them


What your pages run on
----------------------
The engine is Chromium 49. Pages written for current browsers may not
run on it as they are:

- A current build of a library from the npm registry may not even parse
  ("Unexpected token"): transpile your scripts to ES5 or ES2015, for
  example with Babel and the target "chrome 49", and add polyfills for
  what the engine lacks.
- Full screen is the prefixed API: element.webkitRequestFullscreen(),
  document.webkitExitFullscreen(), document.webkitFullscreenElement.
- Newer CSS is ignored: gap in flexbox (use margins), CSS grid.
- Off on purpose: local storage (window.localStorage is null, so using it
  throws a TypeError: test for it first), WebGL, the application cache.
- Pages read local files and folders through local:// addresses, for
  example local://C/Books/ lists the folder C:\\Books. A web page shown
  inside the publication cannot, nor can a data: frame: a frame of your
  own that reads the book's files takes srcdoc or a blob: address.


Audio and video
---------------
Plays, with seeking: WebM (VP8 or VP9 video, Vorbis or Opus sound), Ogg
(Theora video, Vorbis or Opus sound: .ogg, .ogv, .opus) and WAV.
Does not play: MP4 (H.264, AAC) and MP3; a page-turn sound in MP3 stays
silent. Convert such media, for example with

  ffmpeg -i in.mp4 -c:v libvpx -b:v 1M -c:a libvorbis out.webm
  ffmpeg -i turn.mp3 -c:a libvorbis turn.ogg

or offer WebM or Ogg in a second <source>. WebM is the safer choice for
video.


What readers get
----------------
The publication opens maximized; F11 switches to full screen, Esc leaves
it, F5 opens the publication again from its first page. Links that open a
new window go to the reader's own programs: web, mail and phone addresses,
folders, and documents of these types: pdf, txt, rtf, csv, htm, html, xml,
epub, jpg, jpeg, png, gif, bmp, tif, tiff, webp, svg, ico, mp3, wav, wma,
m4a, aac, flac, ogg, oga, opus, mp4, m4v, mov, avi, wmv, mkv, webm, ogv,
doc, docx, xls, xlsx, ppt, pptx, pps, ppsx, odt, ods, odp, zip. Programs,
scripts and every other type are never opened. A link or button that
leaves the book does so only on the reader's own click or key.


Before you ship
---------------
1. The folder holds viewer.exe, flipbook.html with its files, and the
   required engine files. Start viewer.exe: the book opens maximized,
   with your title in the window's caption.
2. Turn every page; play every video and sound, and seek in them.
3. Press F11, Esc and F5; right-click a text field: the menu has words.
4. Click every link and button that leaves the book: web and mail
   addresses and documents open in the reader's own programs.
5. Try it on another machine, and with the 32-bit viewer and runtime if
   you ship them.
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
    # Marked as UTF-8, which an editor keeps when the publisher saves it.
    with open(os.path.join(folder, "title.dat"), "wb") as f:
        f.write(b"\xef\xbb\xbfYour Publication Title\r\n")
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
