#!/usr/bin/env python3
"""Writes raw RGB video frames (rgb24) whose every frame carries its own
number in a form a page can read back after drawing the frame to a canvas.

Layout of a W x H frame (fractions, so a scaled picture decodes the same):
  - 16 cells across the full width, each W/16 wide.
  - Top quarter (y 0 .. H/4): the code row, MSB first: 12 bits of the frame
    number, then 4 check bits (the XOR of the number's three nibbles, XOR 0x5).
    White = 1, black = 0.
  - Second quarter (y H/4 .. H/2): the same 16 cells inverted.
  - Lower half: grey, the frame number in large seven-segment digits, and a
    bar that moves one step each frame (for people looking at screenshots).
A decoder compares the centre of each top cell with the cell below it
(bit = top brighter than bottom), needs every pair to differ clearly and the
check bits to agree. Frame numbers run 0 .. 4095 (163.8 s at 25 fps).

Standard library only. Typical use:

  python3 framecode.py --seconds 4 --fps 25 --size 320x240 | \
    ffmpeg -f rawvideo -pix_fmt rgb24 -s 320x240 -r 25 -i - ... out.webm
"""

import argparse
import sys

CELLS = 16
NUMBER_BITS = 12
CHECK_BITS = 4
MAX_FRAME = (1 << NUMBER_BITS) - 1

# Seven-segment digits: segments a b c d e f g.
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg",
    "5": "acdfg", "6": "acdefg", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}

WHITE = b"\xff\xff\xff"
BLACK = b"\x00\x00\x00"
GREY = b"\x80\x80\x80"
INK = b"\xff\xe0\x40"


def check_bits(n):
    """The 4 check bits of frame number n."""
    return ((n >> 8) ^ (n >> 4) ^ n ^ 0x5) & 0xF


def code_bits(n):
    """The 16 cell values (1 = white) of frame number n, MSB first."""
    if not 0 <= n <= MAX_FRAME:
        raise ValueError("frame number out of range: %d" % n)
    word = (n << CHECK_BITS) | check_bits(n)
    return [(word >> (CELLS - 1 - i)) & 1 for i in range(CELLS)]


def decode_bits(bits):
    """Frame number of 16 cell values, or None if the check bits disagree."""
    word = 0
    for b in bits:
        word = (word << 1) | (1 if b else 0)
    n = word >> CHECK_BITS
    return n if (word & 0xF) == check_bits(n) else None


def cell_edges(width):
    return [round(i * width / CELLS) for i in range(CELLS + 1)]


def digit_boxes(text, width, height):
    """Per digit, the rectangles (x0, y0, x1, y1) of its lit segments."""
    top, bottom = height // 2 + height // 16, height - height // 16
    dh = bottom - top
    dw = max(4, dh // 2)
    t = max(2, dh // 10)          # segment thickness
    gap = max(2, dw // 3)
    x = (width - (len(text) * dw + (len(text) - 1) * gap)) // 2
    mid = top + dh // 2
    boxes = []
    for ch in text:
        segs = SEGMENTS[ch]
        r = {
            "a": (x, top, x + dw, top + t),
            "b": (x + dw - t, top, x + dw, mid),
            "c": (x + dw - t, mid, x + dw, bottom),
            "d": (x, bottom - t, x + dw, bottom),
            "e": (x, mid, x + t, bottom),
            "f": (x, top, x + t, mid),
            "g": (x, mid - t // 2, x + dw, mid - t // 2 + t),
        }
        boxes += [r[s] for s in segs]
        x += dw + gap
    return boxes


def frame(n, width, height, digits=4):
    """The rgb24 bytes of frame n."""
    edges = cell_edges(width)
    bits = code_bits(n)
    top_row = b"".join((WHITE if b else BLACK) * (edges[i + 1] - edges[i])
                       for i, b in enumerate(bits))
    bottom_row = b"".join((BLACK if b else WHITE) * (edges[i + 1] - edges[i])
                          for i, b in enumerate(bits))
    quarter = height // 4
    half = height // 2
    rows = [top_row] * quarter + [bottom_row] * (half - quarter)

    lower = [bytearray(GREY * width) for _ in range(height - half)]
    # A bar that walks across the lower half, one step a frame.
    bar_w = max(2, width // 32)
    bx = (n * bar_w) % (width - bar_w + 1)
    for row in lower[: max(2, height // 32)]:
        row[bx * 3:(bx + bar_w) * 3] = INK * bar_w
    for x0, y0, x1, y1 in digit_boxes(("%0*d" % (digits, n))[-digits:], width, height):
        for y in range(y0, y1):
            lower[y - half][x0 * 3:x1 * 3] = WHITE * (x1 - x0)
    return b"".join(rows) + b"".join(bytes(r) for r in lower)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=4.0)
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--size", default="320x240", help="WxH, e.g. 320x240")
    ap.add_argument("--first", type=int, default=0, help="number of the first frame")
    ap.add_argument("--selftest", action="store_true", help="check encode/decode and exit")
    args = ap.parse_args()
    if args.selftest:
        for n in range(MAX_FRAME + 1):
            assert decode_bits(code_bits(n)) == n, n
        # Every single flipped cell is caught.
        for n in range(0, MAX_FRAME + 1, 7):
            for i in range(CELLS):
                b = code_bits(n)
                b[i] ^= 1
                assert decode_bits(b) != n, (n, i)
        print("framecode selftest ok")
        return 0
    width, height = (int(v) for v in args.size.lower().split("x"))
    count = int(round(args.seconds * args.fps))
    if args.first + count - 1 > MAX_FRAME:
        raise SystemExit("at most %d frames" % (MAX_FRAME + 1))
    out = sys.stdout.buffer
    try:
        for n in range(args.first, args.first + count):
            out.write(frame(n, width, height))
        out.flush()
    except BrokenPipeError:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
