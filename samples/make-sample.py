#!/usr/bin/env python3
"""Writes zyntex-sample.png: 256 x 256 RGBA, no symmetry, so flips, swapped
channels and mixed-up mip levels show at a glance: a colour ramp (red grows to
the right, green downwards), a white "F" near the top left, and a half
transparent blue disc low on the right."""
import struct
import zlib

SIZE = 256


def pixel(x, y):
    r, g, b, a = x, y, 96, 255
    # The "F": a stem and two bars of different length.
    if 40 <= x < 56 and 32 <= y < 136:
        r = g = b = 255
    if 40 <= x < 120 and 32 <= y < 48:
        r = g = b = 255
    if 40 <= x < 96 and 76 <= y < 90:
        r = g = b = 255
    dx, dy = x - 180, y - 190
    if dx * dx + dy * dy < 40 * 40:
        r, g, b, a = 32, 64, 255, 128
    return bytes((r, g, b, a))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9))
       + chunk(b"IEND", b""))
with open(__file__.rsplit("/", 1)[0] + "/zyntex-sample.png" if "/" in __file__ else "zyntex-sample.png", "wb") as f:
    f.write(png)
