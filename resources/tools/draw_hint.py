#!/usr/bin/env python3
"""Draws resources/hint.bmp, the information sign of the full-screen hint,
and resources/hint-48.bmp, the same sign twice as large for screens of more
dots per inch.

    draw_hint.py [--size 24|48] [--out FILE] [--preview PNG]

24 x 24 pixels, 24 bits, bottom-up, BITMAPINFOHEADER: 1782 bytes. It has no
alpha, so it is drawn onto the hint panel's cream (RGB 250, 244, 222). The
panel shows only 23 x 23 of it (the rightmost column and the bottom row are
cut off), so the sign is centred in that part and only shadow reaches the
hidden edge. The 48 x 48 sign is the same drawing at twice the scale: the
panel draws it at its own scale above 96 dpi, cut off alike.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import raster  # noqa: E402

SIZE = 24
CREAM = (250, 244, 222)
RIM = (22, 72, 158)
FACE_LIGHT = (92, 160, 240)
FACE_DARK = (28, 96, 204)
SHADOW = (90, 74, 40)

CX, CY, R = 11.5, 11.3, 10.4


def draw(size=SIZE):
    """The sign at size x size pixels: the 24-pixel drawing scaled."""
    k = size / float(SIZE)
    w = h = size

    def circle(x, y, r):
        return raster.circle(x * k, y * k, r * k)

    def ellipse(x, y, rx, ry):
        return raster.ellipse(x * k, y * k, rx * k, ry * k)

    img = raster.Image(w, h, (CREAM[0], CREAM[1], CREAM[2], 1.0))

    shadow = raster.polygon_mask(w, h, [circle(CX + 0.7, CY + 1.1, R)])
    img.paint(raster.blur(shadow, w, h, max(1, int(round(k)))), SHADOW, 0.45)

    disc = raster.polygon_mask(w, h, [circle(CX, CY, R)])
    img.paint(disc, RIM)

    def face(x, y):
        # Light from the top left.
        t = ((x / k - (CX - R)) + (y / k - (CY - R))) / (4.0 * R)
        return raster.lerp_colour(FACE_LIGHT, FACE_DARK, t * 1.6 - 0.2)

    inner = raster.polygon_mask(w, h, [circle(CX, CY, R - 1.3)])
    img.paint(inner, face)

    gloss = raster.polygon_mask(w, h, [ellipse(CX, CY - 4.6, 6.6, 4.2)])
    img.paint(raster.mask_intersect(gloss, inner), (255, 255, 255), 0.18)

    # The letter: a dot, and a stem with a short flag at the top left and a
    # foot, as in a serif lower-case i.
    dot = raster.polygon_mask(w, h, [circle(CX, 6.1, 1.7)])
    stem = raster.polygon_mask(w, h, [[(x * k, y * k) for x, y in [
        (CX - 1.5, 9.0), (CX + 1.5, 9.0), (CX + 1.5, 16.0),
        (CX + 3.0, 16.0), (CX + 3.0, 17.7), (CX - 3.0, 17.7),
        (CX - 3.0, 16.0), (CX - 1.5, 16.0), (CX - 1.5, 10.5),
        (CX - 2.5, 10.5), (CX - 2.5, 9.0)]]])
    letter = raster.mask_union(dot, stem)
    img.paint(letter, (255, 255, 255))
    return img


def bmp_bytes(img):
    """24-bit bottom-up BMP: file header, BITMAPINFOHEADER, rows padded to 4 bytes."""
    row_size = (img.width * 3 + 3) & ~3
    pixels = bytearray()
    rows = img.rgba8()
    for y in range(img.height - 1, -1, -1):
        row = bytearray()
        src = rows[y]
        for x in range(img.width):
            r, g, b = src[4 * x:4 * x + 3]
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixels += row
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, img.width, img.height, 1, 24, 0,
                       len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", type=int, choices=(SIZE, 2 * SIZE), default=SIZE)
    ap.add_argument("--out")
    ap.add_argument("--preview", metavar="PNG", help="also write a 16x enlarged PNG")
    args = ap.parse_args()
    out = args.out or os.path.join(here, "hint.bmp" if args.size == SIZE else
                                   "hint-%d.bmp" % args.size)
    img = draw(args.size)
    data = bmp_bytes(img)
    if args.size == SIZE:
        assert len(data) == 1782, len(data)
    with open(out, "wb") as f:
        f.write(data)
    if args.preview:
        with open(args.preview, "wb") as f:
            f.write(raster.preview_png(img, 16))
    return 0


if __name__ == "__main__":
    sys.exit(main())
