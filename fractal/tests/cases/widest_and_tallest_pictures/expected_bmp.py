"""Writes the BMP file a picture of width x height pixels, every pixel the
same palette index, must be: python3 expected_bmp.py WIDTH HEIGHT INDEX OUT"""
import struct
import sys

width, height, index = (int(a) for a in sys.argv[1:4])
stride = (width + 3) // 4 * 4
image = stride * height
header = b"BM" + struct.pack("<IHHI", 1078 + image, 0, 0, 1078)
header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, image, 3790, 3800, 0, 0)
palette = b""
for i in range(256):
    k = (8 - i) % 8
    blue = 0xC0 if k & 1 else 0x40
    green = 0xC0 if k & 4 else 0x40
    red = 0xC0 if k & 2 else 0x40
    palette += bytes([blue, green, red, 0])
row = bytes([index]) * width + bytes(stride - width)
with open(sys.argv[4], "wb") as out:
    out.write(header + palette + row * height)
