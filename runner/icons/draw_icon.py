#!/usr/bin/env python3
"""Draws the program's mark: a white V on a rounded square in the theme's blue.

Writes the PNGs that the host window loads (norvan_vantela_<size>.png) and the Windows icon
(../win32/norvan_vantela.ico) with the same images. Python's standard library only.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = (0x2F, 0x66, 0xD8)  # the theme's seed blue (#2457C5), a little lighter at the top
BOTTOM = (0x1E, 0x48, 0xA8)
MARK = (0xFF, 0xFF, 0xFF)
SIZES = [16, 24, 32, 48, 64, 256]


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_rounded_square(x, y, margin, radius):
    lo, hi = margin + radius, 1 - margin - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return math.hypot(x - cx, y - cy) <= radius and margin <= x <= 1 - margin and margin <= y <= 1 - margin


def draw(size):
    samples = 8 if size <= 64 else 4
    margin = 0.0 if size <= 24 else 0.04
    # Thin strokes vanish at small sizes: at least two pixels wide.
    stroke = max(0.15, 2.2 / size) / 2
    v = [(0.28, 0.30), (0.50, 0.72), (0.72, 0.30)]
    pixels = []
    for row in range(size):
        for column in range(size):
            square = mark = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (column + (sx + 0.5) / samples) / size
                    y = (row + (sy + 0.5) / samples) / size
                    if not in_rounded_square(x, y, margin, 0.22):
                        continue
                    square += 1
                    if min(segment_distance(x, y, *v[0], *v[1]), segment_distance(x, y, *v[1], *v[2])) <= stroke:
                        mark += 1
            total = samples * samples
            share = row / max(1, size - 1)
            background = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * share) for i in range(3)]
            if square == 0:
                pixels.append((0, 0, 0, 0))
                continue
            colour = [round((background[i] * (square - mark) + MARK[i] * mark) / square) for i in range(3)]
            pixels.append((*colour, round(255 * square / total)))
    return pixels


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for p in pixels[r * size:(r + 1) * size] for c in p) for r in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(size, pixels):
    # A 32-bit bitmap with alpha, bottom row first, then an all-clear mask of one bit a pixel.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(bytes(c for p in pixels[r * size:(r + 1) * size] for c in (p[2], p[1], p[0], p[3]))
                    for r in reversed(range(size)))
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    return header + rows + mask


def main():
    images = []
    for size in SIZES:
        pixels = draw(size)
        encoded = png(size, pixels)
        with open(os.path.join(HERE, f"norvan_vantela_{size}.png"), "wb") as out:
            out.write(encoded)
        # The large image as PNG, as Windows' own icons hold it; the small ones as bitmaps.
        images.append((size, encoded if size >= 256 else dib(size, pixels)))
    offset = 6 + 16 * len(images)
    ico = struct.pack("<HHH", 0, 1, len(images))
    for size, data in images:
        ico += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    ico += b"".join(data for _, data in images)
    with open(os.path.join(HERE, "..", "win32", "norvan_vantela.ico"), "wb") as out:
        out.write(ico)


if __name__ == "__main__":
    main()
