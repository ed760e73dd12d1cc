#!/usr/bin/env python3
"""Draws resources/viewer.ico, the viewer's icon: an open book whose right page
is being turned.

    draw_appicon.py [--out FILE] [--preview DIR]

Sizes 16, 32 and 48 are 32-bit DIBs with alpha and an AND mask (the shell of
older systems reads only those); 256 is a PNG entry.
"""

import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import raster  # noqa: E402

SIZES = [16, 32, 48, 256]

COVER = (38, 110, 200)
COVER_EDGE = (24, 72, 140)
PAGE = (255, 251, 240)
PAGE_GUTTER = (226, 214, 188)
PAGE_STACK = (232, 220, 194)
OUTLINE = (120, 96, 60)
TEXT = (150, 170, 200)
RIBBON = (242, 140, 48)
RIBBON_DARK = (200, 100, 24)
FLAP_LIGHT = (255, 255, 255)
FLAP_DARK = (222, 210, 182)
SHADOW = (30, 40, 60)

# The book in a 256-unit square. A page is a band between two curves that
# rise from the spine to the outer edge; u runs 0 at the spine to 1 outside.
SPINE_X = 128.0
OUTER = 106.0
TOP_AT_SPINE = 72.0
HEIGHT = 128.0
RISE = 28.0


def _lift(u):
    return RISE * (1.0 - (1.0 - u) ** 2)


def page_point(side, u, t):
    """Point on the left (-1) or right (+1) page; t runs 0 at the top to 1 at the bottom."""
    x = SPINE_X + side * OUTER * u
    y = TOP_AT_SPINE - _lift(u) + HEIGHT * t
    return x, y


def page_polygon(side, u1=1.0, t0=0.0, t1=1.0, dy=0.0, grow=0.0, steps=32):
    """The page band from the spine to u1, between t0 and t1; `grow` widens it
    outwards (most at the outer edge) and `dy` moves it down."""
    top = [page_point(side, u1 * i / steps, t0) for i in range(steps + 1)]
    bottom = [page_point(side, u1 * i / steps, t1) for i in range(steps, -1, -1)]
    pts = top + bottom
    return [(x + side * grow * (abs(x - SPINE_X) / OUTER), y + dy) for x, y in pts]


def inner_page(side, width):
    """The page less its outline, except at the spine, where the two pages meet."""
    return page_polygon(side, u1=1.0 - width / OUTER, t0=width / HEIGHT, t1=1.0 - width / HEIGHT)


# At 16 pixels a scaled drawing is a blur: the same book placed by hand,
# without the lifted corner, which has too few pixels to read.
LEFT_16 = [
    "........",
    "........",
    ".oo.....",
    "bowoo...",
    "bowwwooo",
    "bowwwwwg",
    "bowtttwg",
    "bowwwwwg",
    "bowtttwg",
    "bowwwwwg",
    "bowtttwg",
    "bowwwwwg",
    "boowwwwg",
    "Bbbooowg",
    ".BBbbboo",
    "....BBbb",
]
PALETTE_16 = {
    "o": OUTLINE, "w": PAGE, "g": PAGE_GUTTER, "t": TEXT,
    "b": COVER, "B": COVER_EDGE,
}


def grid_16():
    return [left + left[::-1] for left in LEFT_16]


def draw(size):
    if size == 16:
        return raster.from_grid(grid_16(), PALETTE_16)

    k = size / 256.0
    small = size <= 16
    sub = 16 if size <= 48 else 5

    def mask(polys):
        return raster.polygon_mask(size, size, [[(x * k, y * k) for x, y in p] for p in polys], sub)

    img = raster.Image(size, size)

    shadow = mask([raster.ellipse(128, 218, 108, 14)])
    img.paint(raster.blur(shadow, size, size, max(1, 6 * k)), SHADOW, 0.35)

    # Cover: the pages' outline grown sideways and down, so it shows as a rim.
    cover_polys = [page_polygon(s, dy=14 if small else 12, grow=12 if small else 10) for s in (-1, 1)]
    cover_polys.append([(SPINE_X - 14, 80), (SPINE_X + 14, 80),
                        (SPINE_X + 14, 216), (SPINE_X - 14, 216)])
    cover = mask(cover_polys)
    img.paint(cover, COVER_EDGE)
    img.paint(mask([page_polygon(s, dy=10 if small else 8, grow=8 if small else 6) for s in (-1, 1)]), COVER)

    if not small:
        for dy in (6, 3):
            stack = mask([page_polygon(s, dy=dy, grow=dy * 0.4) for s in (-1, 1)])
            img.paint(stack, OUTLINE)
            inner = mask([page_polygon(s, dy=dy - 1.4, grow=dy * 0.4 - 1.4) for s in (-1, 1)])
            img.paint(raster.mask_intersect(inner, stack), PAGE_STACK)

    def paper(x, y):
        # Darker towards the gutter, where the page bends into the spine.
        d = abs(x / k - SPINE_X) / OUTER
        return raster.lerp_colour(PAGE_GUTTER, PAGE, d * 4.0)

    # The right page's bottom corner is lifted: the page is cut along the
    # fold line and the flap drawn over it.
    fold_a = page_point(1, 0.52, 1.0)
    fold_b = page_point(1, 1.0, 0.55)
    corner = page_point(1, 1.0, 1.0)
    cut = [fold_a, corner, fold_b]

    outline_w = 16.0 if small else (8.0 if size <= 32 else (5.5 if size <= 48 else 3.0))
    pages = mask([page_polygon(-1), page_polygon(1)])
    cut_mask = mask([cut])
    img.paint(raster.mask_subtract(pages, cut_mask), OUTLINE)
    inset = mask([inner_page(-1, outline_w), inner_page(1, outline_w)])
    img.paint(raster.mask_subtract(inset, cut_mask), paper)
    spine = mask(raster.stroke([page_point(1, 0.0, 0.0), page_point(1, 0.0, 1.0)], outline_w * 0.7))
    img.paint(raster.mask_intersect(spine, inset), PAGE_GUTTER if small else OUTLINE, 0.6)

    if size >= 32:
        lines = []
        rows = 5 if size >= 256 else 3
        width = 5.0 if size >= 256 else 8.0
        for side in (-1, 1):
            for i in range(rows):
                t = 0.2 + 0.6 * i / max(1, rows - 1)
                end = 0.84 if (side < 0 or t < 0.5) else 0.5
                if side < 0 and i == rows - 1:
                    end = 0.55
                pts = [page_point(side, 0.16 + (end - 0.16) * j / 12.0, t) for j in range(13)]
                lines += raster.stroke(pts, width)
        img.paint(raster.mask_intersect(mask(lines), inset), TEXT)

    # The flap: the cut-off corner folded over the fold line, slightly curved.
    ax, ay = fold_a
    bx, by = fold_b
    cx, cy = corner
    fx, fy = _reflect((cx, cy), (ax, ay), (bx, by))
    mx, my = (ax + bx) / 2.0, (ay + by) / 2.0
    bulge = 0.18
    flap = (raster.bezier((ax, ay), (ax + (fx - ax) * 0.5, ay + (fy - ay) * 0.5 + 6),
                          (fx - (mx - fx) * bulge, fy + 4), (fx, fy), 16) +
            raster.bezier((fx, fy), (fx + (bx - fx) * 0.4, fy), (bx - 6, by + (fy - by) * 0.3),
                          (bx, by), 16)[1:])
    if not small:
        under = raster.blur(mask([[(x + 3, y + 4) for x, y in flap]]), size, size, max(1, 3 * k))
        img.paint(raster.mask_intersect(under, inset), SHADOW, 0.35)
    flap_mask = mask([flap])
    img.paint(flap_mask, OUTLINE)
    flap_inner = mask([_inset(flap, outline_w * 0.9)])

    def flap_colour(x, y):
        # Lighter along the fold, darker at the tip that curls towards us.
        px, py = x / k, y / k
        ex, ey = bx - ax, by - ay
        dist = abs((px - ax) * ey - (py - ay) * ex) / math.hypot(ex, ey)
        reach = abs((fx - ax) * ey - (fy - ay) * ex) / math.hypot(ex, ey)
        return raster.lerp_colour(FLAP_LIGHT, FLAP_DARK, dist / reach)

    img.paint(flap_inner, flap_colour)

    if not small:
        # A ribbon marker that hangs from the spine below the book.
        top = TOP_AT_SPINE + HEIGHT - 10
        ribbon = [(SPINE_X + 6, top), (SPINE_X + 26, top), (SPINE_X + 30, 244),
                  (SPINE_X + 20, 232), (SPINE_X + 10, 246)]
        img.paint(mask([ribbon]), RIBBON_DARK)
        img.paint(mask([_inset(ribbon, 4.0 if size >= 256 else 6.0)]), RIBBON)
    return img


def _reflect(p, a, b):
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    t = ((p[0] - ax) * dx + (p[1] - ay) * dy) / (dx * dx + dy * dy)
    qx, qy = ax + t * dx, ay + t * dy
    return 2 * qx - p[0], 2 * qy - p[1]


def _inset(poly, d):
    """The polygon moved inwards by d along each vertex's bisector; good
    enough for the gentle convex-ish shapes of this drawing."""
    n = len(poly)
    area = sum(poly[i][0] * poly[(i + 1) % n][1] - poly[(i + 1) % n][0] * poly[i][1]
               for i in range(n))
    sign = 1.0 if area > 0 else -1.0
    out = []
    for i in range(n):
        x0, y0 = poly[i - 1]
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        n1 = _normal(x0, y0, x1, y1, sign)
        n2 = _normal(x1, y1, x2, y2, sign)
        if n1 is None:
            n1 = n2
        if n2 is None:
            n2 = n1
        if n1 is None:
            out.append((x1, y1))
            continue
        nx, ny = n1[0] + n2[0], n1[1] + n2[1]
        length = math.hypot(nx, ny)
        if length < 1e-6:
            nx, ny, length = n1[0], n1[1], 1.0
        nx, ny = nx / length, ny / length
        cos_half = max(0.35, nx * n1[0] + ny * n1[1])
        out.append((x1 + nx * d / cos_half, y1 + ny * d / cos_half))
    return out


def _normal(x0, y0, x1, y1, sign):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    if length < 1e-9:
        return None
    # Inward normal: for a counter-clockwise polygon in y-down coordinates
    # (positive shoelace area) it is (-dy, dx).
    return (-dy / length * sign, dx / length * sign)


def _dib(img):
    """A 32-bit icon image: BITMAPINFOHEADER of double height, BGRA rows
    bottom-up, then the AND mask (set where the pixel is fully transparent)."""
    w, h = img.width, img.height
    rows = img.rgba8()
    xor = bytearray()
    mask_row = ((w + 31) // 32) * 4
    and_mask = bytearray()
    for y in range(h - 1, -1, -1):
        src = rows[y]
        bits = bytearray(mask_row)
        for x in range(w):
            r, g, b, a = src[4 * x:4 * x + 4]
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(and_mask)


def ico_bytes(images):
    entries = []
    for img in images:
        data = raster.image_png(img) if img.width >= 256 else _dib(img)
        entries.append((img.width, img.height, data))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    blobs = b""
    for w, h, data in entries:
        # 0 in the width and height bytes means 256.
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return out + blobs


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "viewer.ico"))
    ap.add_argument("--preview", metavar="DIR", help="also write enlarged PNGs of each size")
    args = ap.parse_args()
    images = [draw(s) for s in SIZES]
    with open(args.out, "wb") as f:
        f.write(ico_bytes(images))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for img in images:
            scale = max(1, 256 // img.width)
            with open(os.path.join(args.preview, "viewer_%d.png" % img.width), "wb") as f:
                f.write(raster.preview_png(img, scale, checker=16))
    return 0


if __name__ == "__main__":
    sys.exit(main())
