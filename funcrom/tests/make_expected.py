#!/usr/bin/env python3
"""Writes the expected function ROM and console dump of the CLI cases.

Usage: make_expected.py <rom file> <dump file>
The 32 functions are written out here on their own, from their definitions;
page i, entry j holds function i of j XOR 0xFF.
"""
import sys


def highest_bit(x):
    for bit in range(7, 0, -1):
        if x & (1 << bit):
            return bit
    return 0


def bit_reverse(x):
    return int(f"{x:08b}"[::-1], 2)


FUNCTIONS = [
    lambda x: x,
    lambda x: 255 - x,
    lambda x: -x,
    lambda x: x + 1,
    lambda x: x - 1,
    lambda x: 2 * x,
    lambda x: 2 * x + 1,
    lambda x: x // 2,
    lambda x: x // 2 + (x & 0x80),
    lambda x: 2 * x + x // 128,
    lambda x: x // 2 + (x % 2) * 128,
    lambda x: (x % 16) * 16 + x // 16,
    lambda x: x % 16,
    lambda x: x - x % 16,
    lambda x: x | 0xF0,
    lambda x: x | 0x0F,
    lambda x: x // 16 + x % 16,
    lambda x: (x // 16) * (x % 16),
    highest_bit,
    lambda x: 2 ** (x % 8),
    bit_reverse,
    lambda x: 0xFF if x == 0 else 0,
    lambda x: 0xFF if x == 0xFF else 0,
] + [lambda x, c=c: c for c in (0x00, 0x0F, 0xF0, 0xFF, 0x01, 0xFE, 0x80, 0x7F, 0xFF)]
assert len(FUNCTIONS) == 32

rom = bytearray()
dump = []
for i, function in enumerate(FUNCTIONS):
    dump.append(f"\nFunction {i}")
    for j in range(256):
        value = function(j ^ 0xFF) % 256
        rom.append(value)
        if j % 16 == 0:
            dump.append(f"\n{j:02x}:")
        dump.append(f" {value:02x}")
    dump.append("\n")
with open(sys.argv[1], "wb") as out:
    out.write(rom)
with open(sys.argv[2], "w", newline="\n") as out:
    out.write("".join(dump))
