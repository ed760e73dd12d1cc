"""A small anti-aliased rasteriser and image writers for the viewer's artwork.

Standard library only, so that anyone can redraw the images with a bare
Python 3. Coordinates are in pixels with (0, 0) at the top-left corner of the
top-left pixel; pixel (x, y) covers [x, x+1) x [y, y+1).
"""

import math
import struct
import zlib


# --- coverage masks --------------------------------------------------------
# A mask is a flat list of floats in [0, 1], one per pixel, row by row.

def polygon_mask(width, height, polygons, subrows=16):
    """Coverage of the union of polygons (nonzero winding).

    Exact horizontally, sampled on `subrows` lines per pixel vertically:
    enough for smooth edges at icon sizes without a full supersampled buffer.
    """
    cover = [0.0] * (width * height)
    edges = []
    for poly in polygons:
        n = len(poly)
        # One orientation for all, so that overlapping polygons add up under
        # the nonzero rule instead of cancelling.
        area = sum(poly[i][0] * poly[(i + 1) % n][1] - poly[(i + 1) % n][0] * poly[i][1]
                   for i in range(n))
        if area < 0:
            poly = poly[::-1]
        for i in range(n):
            x0, y0 = poly[i]
            x1, y1 = poly[(i + 1) % n]
            if y0 != y1:
                edges.append((x0, y0, x1, y1))
    weight = 1.0 / subrows
    for py in range(height):
        base = py * width
        for s in range(subrows):
            y = py + (s + 0.5) * weight
            crossings = []
            for x0, y0, x1, y1 in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                    crossings.append((x, 1 if y1 > y0 else -1))
            if not crossings:
                continue
            crossings.sort()
            winding = 0
            start = 0.0
            for x, d in crossings:
                before = winding
                winding += d
                if before == 0 and winding != 0:
                    start = x
                elif before != 0 and winding == 0:
                    _add_span(cover, base, width, start, x, weight)
    return [min(1.0, c) for c in cover]


def _add_span(cover, base, width, a, b, weight):
    a = max(0.0, a)
    b = min(float(width), b)
    if b <= a:
        return
    ia = int(a)
    ib = int(b)
    if ia == ib:
        cover[base + ia] += (b - a) * weight
        return
    cover[base + ia] += (ia + 1 - a) * weight
    for i in range(ia + 1, min(ib, width)):
        cover[base + i] += weight
    if ib < width:
        cover[base + ib] += (b - ib) * weight


def mask_union(*masks):
    return [max(v) for v in zip(*masks)]


def mask_intersect(a, b):
    return [x * y for x, y in zip(a, b)]


def mask_subtract(a, b):
    return [x * (1.0 - y) for x, y in zip(a, b)]


def mask_scale(a, k):
    return [x * k for x in a]


def blur(mask, width, height, radius):
    """Three box blurs: close enough to a Gaussian for a soft shadow."""
    r = max(1, int(round(radius)))
    m = list(mask)
    for _ in range(3):
        m = _box(m, width, height, r, horizontal=True)
        m = _box(m, width, height, r, horizontal=False)
    return m


def _box(m, width, height, r, horizontal):
    out = [0.0] * (width * height)
    span = 2 * r + 1
    outer, inner = (height, width) if horizontal else (width, height)
    for o in range(outer):
        for i in range(inner):
            total = 0.0
            for k in range(i - r, i + r + 1):
                if 0 <= k < inner:
                    total += m[o * width + k] if horizontal else m[k * width + o]
            if horizontal:
                out[o * width + i] = total / span
            else:
                out[i * width + o] = total / span
    return out


# --- shapes as point lists -------------------------------------------------

def ellipse(cx, cy, rx, ry, steps=96):
    return [(cx + rx * math.cos(2 * math.pi * i / steps),
             cy + ry * math.sin(2 * math.pi * i / steps)) for i in range(steps)]


def circle(cx, cy, r, steps=96):
    return ellipse(cx, cy, r, r, steps)


def rounded_rect(x0, y0, x1, y1, r, steps=12):
    pts = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0),
               (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)]
    for cx, cy, a0 in corners:
        for i in range(steps + 1):
            a = math.radians(a0 + 90.0 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def bezier(p0, p1, p2, p3, steps=24):
    """Cubic Bezier from p0 to p3, both ends included."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def stroke(points, width, closed=False):
    """Polygons that cover a polyline of the given width (a quad per segment
    and a disc per joint, so joints stay round)."""
    h = width / 2.0
    polys = []
    pairs = list(zip(points, points[1:]))
    if closed:
        pairs.append((points[-1], points[0]))
    for (x0, y0), (x1, y1) in pairs:
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        if length == 0:
            continue
        nx, ny = -dy / length * h, dx / length * h
        polys.append([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                      (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])
    for x, y in points:
        polys.append(circle(x, y, h, 16))
    return polys


# --- images ----------------------------------------------------------------

class Image:
    """Straight-alpha RGBA pixels as floats: colour channels 0..255, alpha 0..1."""

    def __init__(self, width, height, background=(0, 0, 0, 0.0)):
        self.width = width
        self.height = height
        self.px = [list(background) for _ in range(width * height)]

    def paint(self, mask, colour, opacity=1.0):
        """Lays `colour` over the image through `mask`. `colour` is an
        (r, g, b) triple or a function of the pixel centre giving one."""
        w = self.width
        for i, c in enumerate(mask):
            a = c * opacity
            if a <= 0.0:
                continue
            if callable(colour):
                r, g, b = colour(i % w + 0.5, i // w + 0.5)
            else:
                r, g, b = colour
            p = self.px[i]
            da = p[3]
            oa = a + da * (1.0 - a)
            if oa <= 0.0:
                continue
            p[0] = (r * a + p[0] * da * (1.0 - a)) / oa
            p[1] = (g * a + p[1] * da * (1.0 - a)) / oa
            p[2] = (b * a + p[2] * da * (1.0 - a)) / oa
            p[3] = oa

    def rgba8(self):
        """Rows top-down, each width*4 bytes R, G, B, A."""
        rows = []
        for y in range(self.height):
            row = bytearray()
            for p in self.px[y * self.width:(y + 1) * self.width]:
                a = _byte(p[3] * 255.0)
                if a == 0:
                    row += b"\0\0\0\0"
                else:
                    row += bytes((_byte(p[0]), _byte(p[1]), _byte(p[2]), a))
            rows.append(bytes(row))
        return rows


def _byte(v):
    return max(0, min(255, int(round(v))))


def from_grid(grid, palette):
    """An image from rows of characters; each character is a key of `palette`
    ((r, g, b) or (r, g, b, alpha 0..255)); '.' is transparent."""
    height = len(grid)
    width = len(grid[0])
    img = Image(width, height)
    for y, line in enumerate(grid):
        if len(line) != width:
            raise ValueError("row %d is %d wide, not %d" % (y, len(line), width))
        for x, ch in enumerate(line):
            if ch == ".":
                continue
            c = palette[ch]
            alpha = c[3] / 255.0 if len(c) > 3 else 1.0
            img.px[y * width + x] = [c[0], c[1], c[2], alpha]
    return img


def lerp_colour(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


# --- writers ---------------------------------------------------------------

def png_bytes(width, height, rows):
    """A truecolour PNG with alpha (colour type 6) from top-down RGBA rows."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def image_png(img):
    return png_bytes(img.width, img.height, img.rgba8())


def preview_png(img, scale, checker=8):
    """The image enlarged by `scale` over a grey checkerboard, so that
    transparency shows when a person looks at it."""
    rows = img.rgba8()
    out = []
    for y in range(img.height * scale):
        src = rows[y // scale]
        row = bytearray()
        for x in range(img.width * scale):
            r, g, b, a = src[(x // scale) * 4:(x // scale) * 4 + 4]
            bg = 204 if ((x // checker) + (y // checker)) % 2 else 255
            t = a / 255.0
            row += bytes((_byte(r * t + bg * (1 - t)), _byte(g * t + bg * (1 - t)),
                          _byte(b * t + bg * (1 - t)), 255))
        out.append(bytes(row))
    return png_bytes(img.width * scale, img.height * scale, out)
