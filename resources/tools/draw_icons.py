#!/usr/bin/env python3
"""Draws the three 16 x 16 icons of the folder index page.

    draw_icons.py                 writes resources/icons/{file,folder,parent}.png
    draw_icons.py --template      also puts them into resources/dirlisting.html
    draw_icons.py --check         exits 1 when the template's icons differ
    draw_icons.py --preview DIR   writes enlarged copies to look at

The template is edited as bytes and only inside the three data URIs, so its
CR LF line ends and everything else stay as they are.
"""

import argparse
import base64
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import raster  # noqa: E402

RESOURCES = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FILE = [
    "................",
    "..gggggggg......",
    "..gwwwwwwgg.....",
    "..gwwwwwwgfg....",
    "..gwwwwwwgffg...",
    "..gwwwwwwggggg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gwwwwwwwwwwg..",
    "..gggggggggggg..",
    "................",
]

FOLDER = [
    "................",
    "................",
    ".ooooo..........",
    ".oddddo.........",
    ".oddddooooooooo.",
    ".oddddddddddddo.",
    ".oooooooooooooo.",
    ".ohhhhhhhhhhhho.",
    ".oyyyyyyyyyyyyo.",
    ".oyyyyyyyyyyyyo.",
    ".oyyyyyyyyyyyyo.",
    ".oyyyyyyyyyyyyo.",
    ".oyyyyyyyyyyyyo.",
    ".oeeeeeeeeeeeeo.",
    ".oooooooooooooo.",
    "................",
]

# Laid over FOLDER; '.' keeps the folder's pixel.
ARROW = [
    "................",
    "................",
    "................",
    "..........k.....",
    ".........klk....",
    "........klaak...",
    ".......klaaaak..",
    ".......kkaaakk..",
    "........kaaak...",
    "........kaaak...",
    "........kaaak...",
    "........kaaak...",
    "........kaaak...",
    "........kkkkk...",
    "................",
    "................",
]

PALETTE = {
    # sheet
    "g": (128, 128, 128),
    "w": (255, 255, 255),
    "f": (222, 222, 222),
    # folder
    "o": (181, 131, 36),
    "d": (232, 178, 62),
    "h": (255, 238, 168),
    "y": (252, 211, 92),
    "e": (240, 190, 72),
    # arrow
    "k": (27, 112, 36),
    "a": (67, 176, 71),
    "l": (150, 222, 128),
}


def overlay(base, top):
    return ["".join(t if t != "." else b for b, t in zip(rb, rt))
            for rb, rt in zip(base, top)]


# Selector of the rule in the template that carries each icon.
ICONS = [
    ("file", "a.file", FILE),
    ("folder", "a.dir", FOLDER),
    ("parent", "a.up", overlay(FOLDER, ARROW)),
]


def draw():
    """(name, selector, PNG bytes, image) of each icon."""
    out = []
    for name, selector, grid in ICONS:
        img = raster.from_grid(grid, PALETTE)
        assert img.width == 16 and img.height == 16, name
        out.append((name, selector, raster.image_png(img), img))
    return out


def _uri_pattern(selector):
    return re.compile(rb"(" + re.escape(selector.encode("ascii")) +
                      rb"\s*\{[^}]*?url\(\"data:image/png;base64,)([A-Za-z0-9+/=]*)(\"\))")


def put_into_template(template, icons):
    """The template's bytes with each icon's data URI replaced."""
    for name, selector, data, _ in icons:
        pattern = _uri_pattern(selector)
        if len(pattern.findall(template)) != 1:
            raise SystemExit("%s: expected one data URI in the rule %s" % (name, selector))
        payload = base64.b64encode(data)
        template = pattern.sub(lambda m: m.group(1) + payload + m.group(3), template)
    return template


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(RESOURCES, "icons"))
    ap.add_argument("--template", nargs="?", const=os.path.join(RESOURCES, "dirlisting.html"),
                    help="rewrite the data URIs of this template (default: resources/dirlisting.html)")
    ap.add_argument("--check", action="store_true",
                    help="write nothing; exit 1 when the template's icons are not these")
    ap.add_argument("--preview", metavar="DIR", help="also write 16x enlarged PNGs here")
    args = ap.parse_args()

    icons = draw()
    template_path = args.template or os.path.join(RESOURCES, "dirlisting.html")

    if args.check:
        with open(template_path, "rb") as f:
            current = f.read()
        if put_into_template(current, icons) != current:
            print("%s: icons differ from draw_icons.py; run it with --template" % template_path)
            return 1
        print("%s: icons up to date" % template_path)
        return 0

    os.makedirs(args.out, exist_ok=True)
    for name, _, data, img in icons:
        with open(os.path.join(args.out, name + ".png"), "wb") as f:
            f.write(data)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            with open(os.path.join(args.preview, name + "_x16.png"), "wb") as f:
                f.write(raster.preview_png(img, 16))

    if args.template:
        with open(args.template, "rb") as f:
            current = f.read()
        updated = put_into_template(current, icons)
        if updated != current:
            with open(args.template, "wb") as f:
                f.write(updated)
    return 0


if __name__ == "__main__":
    sys.exit(main())
