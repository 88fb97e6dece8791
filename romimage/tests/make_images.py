#!/usr/bin/env python3
"""Writes the expected ROM1.BIN, ROM2.BIN and ROM3.BIN of a CLI case.

Usage: make_images.py <folder> [ADDRESS=WORD ...]
Every byte is 0xFF except, for each ADDRESS=WORD pair (hexadecimal, later
pairs win), the low, middle and high byte of WORD at offset ADDRESS of the
first, second and third image.
"""
import sys

SIZE = 32768
folder = sys.argv[1]
images = [bytearray(b"\xff" * SIZE) for _ in range(3)]
for pair in sys.argv[2:]:
    address, word = (int(part, 16) for part in pair.split("="))
    for lane in range(3):
        images[lane][address] = (word >> (8 * lane)) & 0xFF
for lane in range(3):
    with open(f"{folder}/ROM{lane + 1}.BIN", "wb") as out:
        out.write(images[lane])
