#!/usr/bin/env python3
"""Draws the program's icon (an optical disc with an upward arrow: new firmware going in) and
writes it as a Windows .ico file with 16, 32 and 48 pixel images in 32-bit colour.

    make_icon.py OUTPUT.ico
"""
import math
import struct
import sys


def pixel(size, x, y):
    """RGBA of one pixel: a blue-grey disc with a hole, an orange arrow in front."""
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy) / (size / 2.0)
    # Arrow: a triangle head and a shaft, in the lower right quarter.
    ax, ay = (x + 0.5) / size, (y + 0.5) / size
    head = 0.52 <= ay <= 0.72 and abs(ax - 0.72) <= (ay - 0.52) * 1.1
    shaft = 0.72 < ay <= 0.95 and abs(ax - 0.72) <= 0.07
    if head or shaft:
        return (230, 120, 20, 255)
    if r <= 0.96 and r >= 0.16:
        shade = int(150 + 80 * (1 - r))
        ring = 0.5 <= r <= 0.56
        return (shade - 60, shade - 20, 235, 255) if not ring else (250, 250, 250, 255)
    if r < 0.16 and r >= 0.10:
        return (90, 90, 110, 255)
    return (0, 0, 0, 0)


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            row += bytes((b, g, r, a))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
