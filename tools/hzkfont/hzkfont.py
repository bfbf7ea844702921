#!/usr/bin/env python3
"""Writes the GB2312 glyph files "hzk16" and "hzk24" from GNU Unifont's 16 x 16 glyphs.

Each GB2312 pair is mapped to Unicode by Python's "gb2312" codec and takes that character's glyph
from the .hex file of Debian's unifont package (a half-width glyph is centred); pairs without a
character or a glyph stay blank.
  hzk16: rows 0xA1-0xF7, 32 bytes a glyph at ((b1 - 0xA1) x 94 + (b2 - 0xA1)) x 32, 16 rows of 2
         bytes, the leftmost pixel in the most significant bit.
  hzk24: rows 0xB0-0xF7, the same glyphs scaled to 24 x 24, 72 bytes a glyph at
         ((b1 - 0xB0) x 94 + (b2 - 0xA1)) x 72, 24 columns of 3 bytes, the topmost pixel in the
         most significant bit.

  tools/hzkfont/hzkfont.py OUT_DIR [--hex UNIFONT.HEX]
"""

import argparse
import sys
from pathlib import Path

HEX = Path("/usr/share/unifont/unifont.hex")
TRAILS = range(0xA1, 0xFF)  # 94 a row


def read_hex(path):
    glyphs = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            cp, _, bits = line.strip().partition(":")
            if cp and bits:
                glyphs[int(cp, 16)] = bits
    return glyphs


def rows16(bits):
    """The glyph as 16 rows of 16 pixels (bit 15 the leftmost)."""
    if len(bits) == 64:
        return [int(bits[4 * r:4 * r + 4], 16) for r in range(16)]
    if len(bits) == 32:  # half width: centred
        return [int(bits[2 * r:2 * r + 2], 16) << 4 for r in range(16)]
    return None


def glyph_rows(glyphs, b1, b2):
    try:
        ch = bytes([b1, b2]).decode("gb2312")
    except UnicodeDecodeError:
        return None
    bits = glyphs.get(ord(ch))
    return rows16(bits) if bits else None


def hzk16(glyphs):
    out = bytearray()
    for b1 in range(0xA1, 0xF8):
        for b2 in TRAILS:
            rows = glyph_rows(glyphs, b1, b2) or [0] * 16
            for r in rows:
                out += bytes([r >> 8, r & 0xFF])
    return bytes(out)


def hzk24(glyphs):
    out = bytearray()
    for b1 in range(0xB0, 0xF8):
        for b2 in TRAILS:
            rows = glyph_rows(glyphs, b1, b2) or [0] * 16
            for x in range(24):
                column = 0
                for y in range(24):
                    if rows[y * 2 // 3] >> (15 - x * 2 // 3) & 1:
                        column |= 1 << (23 - y)
                out += column.to_bytes(3, "big")
    return bytes(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", type=Path)
    ap.add_argument("--hex", type=Path, default=HEX)
    a = ap.parse_args()
    if not a.hex.exists():
        print("no %s: install the Debian package unifont" % a.hex, file=sys.stderr)
        return 2
    glyphs = read_hex(a.hex)
    a.out.mkdir(parents=True, exist_ok=True)
    for name, data in (("hzk16", hzk16(glyphs)), ("hzk24", hzk24(glyphs))):
        tmp = a.out / (name + ".tmp")
        tmp.write_bytes(data)
        tmp.replace(a.out / name)
        print("wrote %s (%d bytes)" % (a.out / name, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
