#!/usr/bin/env python3
"""Paints the sample picture, assets/sample.png: a small landscape (sky
gradient, sun, two ranges of hills, a lake with a reflection and some grain),
photo-like enough to exercise runs of equal and of changing colours.

Deterministic: the same bytes on every run. Usage: tools/make_sample.py [OUT]
"""
import math
import random
import struct
import sys
import zlib

W, H = 96, 64


def clamp(v):
    return max(0, min(255, int(v)))


def paint():
    rng = random.Random(20261222)
    rows = []
    horizon = 40
    for y in range(H):
        row = []
        for x in range(W):
            if y < horizon:
                t = y / horizon
                r, g, b = 70 + 120 * t, 120 + 90 * t, 200 + 40 * t
                d = math.hypot(x - 70, y - 12)
                if d < 7:
                    r, g, b = 255, 236, 150
                elif d < 11:
                    k = (11 - d) / 4
                    r, g, b = r + (255 - r) * k, g + (220 - g) * k, b + (150 - b) * k
                far = 30 + 5 * math.sin(x / 9.0) + 3 * math.sin(x / 3.7)
                near = 36 + 4 * math.sin(x / 13.0 + 1.0)
                if y > near:
                    r, g, b = 50 + (y - near) * 3, 110 + (y - near) * 2, 40
                elif y > far:
                    r, g, b = 90, 120, 150
            else:
                ry = 2 * horizon - y - 1
                t = ry / horizon
                r, g, b = (70 + 120 * t) * 0.6, (120 + 90 * t) * 0.7, (200 + 40 * t) * 0.8
                if math.hypot(x - 70, ry - 12) < 7 and (y % 3) != 0:
                    r, g, b = 220, 200, 140
            n = rng.randint(-6, 6) if y >= 30 else 0
            row.append((clamp(r + n), clamp(g + n), clamp(b + n)))
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/sample.png"
    with open(out, "wb") as f:
        f.write(png(paint()))
