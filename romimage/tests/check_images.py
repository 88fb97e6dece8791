#!/usr/bin/env python3
"""Checks three ROM images against an object file, address by address.

Usage: check_images.py <object file>
Reads the records ("AAAA WWWWWW" lines) on its own, builds the word every
one of the 32768 addresses must hold (0xFFFFFF where no record names it, the
last record where several do) and compares it with ROM1.BIN, ROM2.BIN and
ROM3.BIN of the current folder. Prints the first differences, or how many
addresses match; exit status 1 on any difference.
"""
import sys

SIZE = 32768
expected = [0xFFFFFF] * SIZE
with open(sys.argv[1], "r", newline=None) as zep:
    for line in zep:
        fields = line.split()
        if not fields:
            continue
        expected[int(fields[0], 16)] = int(fields[1], 16) & 0xFFFFFF

images = []
for lane in range(3):
    with open(f"ROM{lane + 1}.BIN", "rb") as rom:
        images.append(rom.read())
bad = 0
for lane, image in enumerate(images):
    if len(image) != SIZE:
        print(f"ROM{lane + 1}.BIN has {len(image)} bytes")
        bad += 1
if not bad:
    for address in range(SIZE):
        got = images[0][address] | images[1][address] << 8 | images[2][address] << 16
        if got != expected[address]:
            bad += 1
            if bad <= 10:
                print(f"address {address:04X}: {got:06X}, expected {expected[address]:06X}")
if bad:
    sys.exit(1)
print(f"{SIZE} addresses match")
