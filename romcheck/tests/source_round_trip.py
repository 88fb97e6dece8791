#!/usr/bin/env python3
"""Round trip of generated microprograms through romcheck source.

Usage: source_round_trip.py [count]   (default 500; run in an empty folder)
Makes count microprograms, a fixed sequence from one seed: half as Brevik
sources (code with every field value, values wider than their fields, steps
for one flag only, if/else pairs with and without flg, jumps back that write
a location again, runs past step 63), half as object files written
directly (any 24-bit word and bits above it, lower-case digits, addresses
given twice), and among them the empty store, a store of words FFFFFF and
the full store of all 32768 locations. For each, the object file A.ZEP is
split by Splitro into the images I; then romcheck source of A.ZEP and
romcheck source of the images I are each assembled by Brevik and split by
Splitro, and both must give images byte-identical with I, with no location
given twice in the object file Brevik made, and romcheck diff between the
original and each new object file must report no difference. Prints one
summary line; at the first failure prints what failed, keeps the folder of
that program and ends with status 1.
"""
import os
import random
import subprocess
import sys

CONTROLS = ["rm", "wm", "rr", "wr", "ra", "wi", "wl", "wh"]
STORE = 32768


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def operands(rng, wide):
    """Random operands of a word statement; wide: values beyond the fields."""
    parts = []
    top = 40 if wide else 31
    for field in ("reg", "fun"):
        if rng.random() < 0.6:
            parts.append(f"{field}={rng.randint(0, top)}")
    if rng.random() < 0.5:
        value = rng.choice([rng.randint(0, 63), "0-1", 64, "adr+1", 0]) if wide else rng.randint(0, 63)
        parts.append(f"nadr={value}")
    for control in CONTROLS:
        if rng.random() < 0.35:
            parts.append(control)
    rng.shuffle(parts)
    return " ".join(parts)


def source_program(rng):
    """A Brevik source of a few opcodes."""
    lines = []
    for _ in range(rng.randint(1, 6)):
        opcode = rng.randint(0, 255)
        lines.append(f"\tset inst #{opcode + (256 if rng.random() < 0.1 else 0):X}")
        lines.append(f"\tset adr {rng.randint(0, 63)}")
        for _ in range(rng.randint(1, 40)):
            kind = rng.random()
            wide = rng.random() < 0.2
            if kind < 0.35:
                lines.append(f"\tcode {operands(rng, wide)}")
            elif kind < 0.55:
                lines.append(f"\tcode flg={rng.choice([0, 1, 2, 889])} {operands(rng, wide)}")
            elif kind < 0.8:
                lines.append(f"\tif flg=1 {operands(rng, wide)}")
                lines.append(f"\telse flg=0 {operands(rng, wide)}")
            elif kind < 0.85:
                lines.append(f"\tif {operands(rng, wide)}")
                lines.append(f"\telse {operands(rng, wide)}")
            elif kind < 0.95:
                lines.append(f"\tset adr {rng.randint(0, 63)}")
            else:
                lines.append(f"\tset adr adr+{rng.randint(1, 20)}")
    return "\n".join(lines) + "\n"


def record_program(rng):
    """Object file records, written directly."""
    records = []
    addresses = [rng.randrange(STORE) for _ in range(rng.randint(1, 300))]
    for address in addresses + rng.sample(addresses, min(len(addresses), rng.randint(0, 10))):
        word = rng.choice([rng.randrange(1 << 24), rng.randrange(1 << 32), 0, 0xFFFFFF])
        text = f"{address:04X} {word:06X}"
        records.append(text.lower() if rng.random() < 0.2 else text)
    return "\n".join(records) + "\n"


def full_store(rng):
    lines = []
    for opcode in range(256):
        lines.append(f"\tset inst #{opcode:X}")
        lines.append("\tset adr 0")
        for _ in range(64):
            if rng.random() < 0.5:
                lines.append(f"\tcode {operands(rng, False)}")
            else:
                lines.append(f"\tif flg=1 {operands(rng, False)}")
                lines.append(f"\telse flg=0 {operands(rng, False)}")
    return "\n".join(lines) + "\n"


def images():
    return b"".join(open(f"ROM{n}.BIN", "rb").read() for n in (1, 2, 3))


def back(what, command, original):
    """romcheck source of command's store, assembled and split again; answers
    what went wrong, or None."""
    made = run(["romcheck", "source"] + command)
    if made.returncode != 0:
        return f"romcheck source of {what}: status {made.returncode}: {made.stderr}"
    with open("back.mic", "w") as f:
        f.write(made.stdout)
    assembled = run(["Brevik", "-Oback.zep", "back.mic"])
    if assembled.returncode != 0:
        return f"Brevik of the source of {what}: {assembled.stdout}{assembled.stderr}"
    split = run(["Splitro", "back.zep"])
    if split.returncode != 0 or "double" in split.stdout:
        return f"Splitro of the source of {what}: {split.stdout}"
    if images() != original:
        return f"the source of {what} gives other images"
    compared = run(["romcheck", "diff"] + command + ["back.zep"])
    if compared.returncode != 0:
        return f"romcheck diff of {what} and its source: {compared.stdout}"
    return None


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    rng = random.Random(20261220)
    kinds = {"source": 0, "records": 0}
    top = os.getcwd()
    for n in range(count):
        folder = os.path.join(top, f"p{n}")
        os.mkdir(folder)
        os.chdir(folder)
        if n == 0:
            program, kind = "", "records"
        elif n == 1:
            program, kind = "".join(f"{a:04X} FFFFFF\n" for a in range(0, STORE, 7)), "records"
        elif n == 2:
            program, kind = full_store(rng), "source"
        elif n % 2:
            program, kind = source_program(rng), "source"
        else:
            program, kind = record_program(rng), "records"
        kinds[kind] += 1
        failure = None
        if kind == "source":
            with open("a.mic", "w") as f:
                f.write(program)
            assembled = run(["Brevik", "a.mic"])
            if assembled.returncode != 0:
                failure = f"the generated source does not assemble: {assembled.stdout}"
        else:
            with open("A.ZEP", "w") as f:
                f.write(program)
        if failure is None and run(["Splitro", "A.ZEP"]).returncode != 0:
            failure = "Splitro refused the generated object file"
        if failure is None:
            original = images()
            for name in ("ROM1.BIN", "ROM2.BIN", "ROM3.BIN"):
                os.rename(name, "in-" + name)
            failure = back("A.ZEP", ["A.ZEP"], original) or back(
                "the images", ["in-ROM1.BIN", "in-ROM2.BIN", "in-ROM3.BIN"], original)
        if failure:
            print(f"program {n} ({kind}, kept in {folder}): {failure}")
            return 1
        os.chdir(top)
        subprocess.run(["rm", "-r", folder])
    print(f"{count} microprograms ({kinds['source']} from sources, {kinds['records']} as object files, "
          "the full store among them): from A.ZEP and from the images, the same images and no difference")
    return 0


if __name__ == "__main__":
    sys.exit(main())
