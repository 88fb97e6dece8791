#!/usr/bin/env python3
"""Writes the expected a.bmp of the picture cases, computed independently of
the program: Python floats are IEEE doubles, the loop is the escape-time
definition step by step, and the header and palette come from the file
format's tables. Run from this folder after changing a case's command line."""
import struct
import sys

# Entries 0 to 7 of the palette as (red, green, blue); the palette repeats.
PALETTE = [(0x40, 0x40, 0x40), (0xC0, 0xC0, 0xC0), (0xC0, 0xC0, 0x40), (0x40, 0xC0, 0xC0),
           (0x40, 0xC0, 0x40), (0xC0, 0x40, 0xC0), (0xC0, 0x40, 0x40), (0x40, 0x40, 0xC0)]


def escape_count(cx, cy, th, n):
    x = y = 0.0
    count = 1
    while count <= n:
        xx = x * x
        yy = y * y
        if xx + yy > th:
            break
        x, y = (xx - yy) + cx, (2 * x) * y + cy
        count += 1
    return count


def colour_index(count, n, col):
    return 0 if count > n else count % (col - 1) + 1


def picture(x1, y1, wx, wy, th, n, vx, vy, col):
    stride = (vx + 3) // 4 * 4
    image = stride * vy
    head = b"BM" + struct.pack("<IHHI", 1078 + image, 0, 0, 1078)
    head += struct.pack("<IiiHHIIIIII", 40, vx, vy, 1, 8, 0, image, 3790, 3800, 0, 0)
    for i in range(256):
        red, green, blue = PALETTE[i % 8]
        head += bytes([blue, green, red, 0])
    hx, hy = wx / vx, wy / vy
    rows = b""
    for r in range(vy):
        cy = r * hy + y1
        row = bytes(colour_index(escape_count(i * hx + x1, cy, th, n), n, col) & 0xFF
                    for i in range(vx))
        rows += row + bytes(stride - vx)
    return head + rows


def main():
    for case in sys.argv[1:]:
        args = open(case + "/cmd").read().split()
        at = args.index("Orvid")
        text = args[at + 1:at + 10]
        values = [float(a) for a in text[:5]] + [int(a) for a in text[5:]]
        with open(case + "/out/a.bmp", "wb") as out:
            out.write(picture(*values))


if __name__ == "__main__":
    main()
