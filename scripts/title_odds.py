#!/usr/bin/env python3
"""How often a title.dat saved in a Windows code page, without a byte-order
mark, would be read as UTF-8 instead: the odds of a misread caption.

The rule is the viewer's (shell/program_folder.cpp, UnmarkedLine): a line
that holds more than ASCII and is UTF-8 is read as UTF-8; on a double-byte
code page only where its UTF-8 reading holds a character beyond U+07FF (or
the code page cannot read it, which never happens to a title written in
it). "plain" is the rule without that condition.

Runs of n characters are drawn with every character equally likely:
  936   GB2312 level-1 hanzi (the 3,755 common ones) and all 6,763 hanzi;
  1252  the letters of the upper half (A grave to y diaeresis), and any
        printable character of it.
ASCII around a run changes nothing: it neither starts nor continues a
UTF-8 sequence, so a line is read as UTF-8 only where each run is. Small n
are counted exhaustively, larger ones sampled (seeded, repeatable).

  python3 scripts/title_odds.py
"""
import itertools
import random


def utf8_reading(data):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


def misread(data, double_byte):
    """(plain rule, viewer's rule): whether the bytes are read as UTF-8."""
    if all(b < 0x80 for b in data):
        return False, False
    text = utf8_reading(data)
    if text is None:
        return False, False
    if not double_byte:
        return True, True
    return True, any(ord(c) > 0x7FF for c in text)


def gb2312_hanzi(level1_only):
    chars = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            code = bytes([lead, trail])
            try:
                code.decode("gb2312")
            except UnicodeDecodeError:
                continue
            if level1_only and lead > 0xD7:
                continue
            chars.append(code)
    return chars


def cp1252_upper(letters_only):
    chars = []
    for b in range(0x80, 0x100):
        try:
            c = bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        if letters_only and not (0xC0 <= b <= 0xFF and c.isalpha()):
            continue
        if c.isprintable():
            chars.append(bytes([b]))
    return chars


def odds(chars, n, double_byte, samples=400000, seed=2623):
    total = plain = viewer = 0
    if len(chars) ** n <= samples:
        titles = (b"".join(t) for t in itertools.product(chars, repeat=n))
    else:
        rng = random.Random(seed)
        titles = (b"".join(rng.choice(chars) for _ in range(n)) for _ in range(samples))
    for data in titles:
        p, v = misread(data, double_byte)
        total += 1
        plain += p
        viewer += v
    return plain / total, viewer / total, total


def main():
    tables = [
        ("936, level-1 hanzi", gb2312_hanzi(True), True),
        ("936, all hanzi", gb2312_hanzi(False), True),
        ("1252, Latin-1 letters", cp1252_upper(True), False),
        ("1252, any upper-half character", cp1252_upper(False), False),
    ]
    print("%-32s %2s %10s %10s %9s" % ("titles", "n", "plain", "viewer", "titles"))
    for name, chars, double_byte in tables:
        for n in (1, 2, 3, 4):
            plain, viewer, total = odds(chars, n, double_byte)
            print("%-32s %2d %9.3f%% %9.3f%% %9d" % (name, n, 100 * plain, 100 * viewer, total))


if __name__ == "__main__":
    main()
