#!/usr/bin/env python3
"""Round trips of generated programs through tolvodis.

Each program has its own dm table (every operand size and mode, opcodes
defined twice, equ values) and a body of org runs with instructions whose
operands are labels and numbers, relative jumps both ways and across
FFFF/0000, ds gaps, strings, bytes that begin no instruction and an
instruction cut by the end of its run. For each: Tolvo's A.HEX through
tolvodis and Tolvo again gives the same bytes at the same addresses (also
with the labels of Tolvo's symbol file), and the load image hex2load makes
of it, through tolvodis, Tolvo and hex2load -e, the same image again.

With --wrap every program crosses FFFF: its first window starts in
FF00-FFFF and runs on across 0000 (one in four ends at FFFF exactly, so its
last record is cut there, and one in eight starts at FFFF), either through
its location counter or through an `ofs` that puts a window low in the
counter at FFxx of the HEX file; ds gaps and relative jumps cross the wrap
with it, and org jumps to further windows elsewhere on the circle, some of
them under an ofs of their own. hex2load's image of it is then also checked
against the shortest circular run of the bytes given.

Usage: round_trip.py [--wrap] COUNT [SEED]; run in an empty folder with the programs
and tolvo_keywords on PATH. Prints one line per kind of check; status 1 at
the first mismatch.
"""
import concurrent.futures
import os
import random
import shutil
import re
import subprocess
import sys

# No generated name may be one of Tolvo's keywords, which the build's
# tolvo_keywords (on PATH beside the programs) prints from their table.
KEYWORDS = set(subprocess.run(["tolvo_keywords"], capture_output=True, text=True,
                              check=True).stdout.split())


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


class HexBytes(dict):
    """Bytes by address, and whether a record ran past FFFF."""
    wrapped = False


def hex_bytes(path):
    """The bytes of an Intel HEX file by address, a later byte winning, past FFFF at 0000."""
    image = HexBytes()
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            count, address, kind = int(line[1:3], 16), int(line[3:7], 16), int(line[7:9], 16)
            if kind == 0:
                image.wrapped = image.wrapped or address + count > 0x10000
                for i in range(count):
                    image[(address + i) & 0xFFFF] = int(line[9 + 2 * i:11 + 2 * i], 16)
    return image


def shortest_run(image):
    """(start, size) of the shortest circular run holding every address of image: the one after
    the largest gap, of equal ones the lowest start; unless no record wrapped and the lowest to
    the highest address is at most FFFFh bytes, as hex2load read such files before."""
    addresses = sorted(image)
    if addresses[-1] - addresses[0] < 0xFFFF and not image.wrapped:
        return addresses[0], addresses[-1] - addresses[0] + 1
    best = None
    for before, at in zip([addresses[-1] - 0x10000] + addresses[:-1], addresses):
        gap = at - before - 1
        if best is None or (-gap, at) < (-best[0], best[1]):
            best = (gap, at)
    return best[1], 0x10000 - best[0]


def load_image_bytes(path):
    """(load address, size) of a load image, checking that its bytes fit the file."""
    data = open(path, "rb").read()
    size, address = data[0] | data[1] << 8, data[2] | data[3] << 8
    return (address, size) if len(data) == 6 + size else None


def name(rng, taken):
    while True:
        n = rng.choice("abcdefghijkmnopqrstuvwxyz") + "".join(
            rng.choice("abcdefghijklmnopqrstuvwxyz0123456789_") for _ in range(rng.randint(0, 9)))
        if n not in taken and n not in KEYWORDS:
            taken.add(n)
            return n


def wrapping_windows(rng):
    """(HEX start, length, ofs) of windows apart on the circle, the first across FFFF."""
    start = 0xFFFF if rng.random() < 0.125 else rng.randint(0xFF00, 0xFFFF)
    length = 0x10000 - start if rng.random() < 0.25 else rng.randint(0x10000 - start + 1, 0x10000 - start + 0x120)
    offset = rng.randint(1, 0xFFFF) if rng.random() < 0.35 else 0
    windows = [(start, length, offset)]
    end = (start + length) & 0xFFFF  # first address after it, below FF00
    for other in sorted(rng.sample(range(end + 0x10, 0xFEC0, 0x40), rng.randint(0, 4))):
        windows.append((other, rng.randint(4, 0x3C), rng.randint(0, 0xFFFF) if rng.random() < 0.2 else 0))
    rng.shuffle(windows)  # org jumps back and forth
    return windows


def fill_window(rng, lines, table, labels, taken, first_bytes, org, length, may_cut):
    """Lines that give about length bytes (ds gaps among them) from counter value org on.

    may_cut(address) says whether the first byte of an instruction and a ds 1
    may follow the window's end, address bytes on."""
    lines.append("        org %05Xh" % org)
    address = 0  # bytes of the window so far; the counter is org + address, modulo 65536
    given = 0  # of them, bytes given (not reserved by ds)
    while address < length:
        lc = (org + address) & 0xFFFF
        choice = rng.random()
        label = ""
        if rng.random() < 0.2:
            label = name(rng, taken)
        written = len(lines)
        if choice < 0.55:
            n, opcode, size, relative = rng.choice(table)
            if address + 1 + size > length:
                break
            after = (lc + 1 + size) & 0xFFFF
            operand = ""
            if size == 1 and relative:
                operand = "%05Xh" % ((after + rng.randint(-128, 127)) & 0xFFFF)
            elif size == 2 and labels and rng.random() < 0.5:
                operand = rng.choice(labels)
            elif size == 2:
                operand = "%05Xh" % rng.randint(0, 65535)
            elif size == 1:
                operand = "%d" % rng.randint(0, 255)
            lines.append("%-8s %s %s" % (label, n, operand))
            address += 1 + size
            given += 1 + size
        elif choice < 0.75:
            count = min(rng.randint(1, 12), length - address)
            lines.append("%-8s db %s" % (label, ", ".join("%d" % rng.randint(0, 255) for _ in range(count))))
            address += count
            given += count
        elif choice < 0.85:
            text = "".join(rng.choice("Hello, board! 0123") for _ in range(min(rng.randint(1, 10), length - address)))
            lines.append('%-8s db "%s"' % (label, text))
            address += len(text)
            given += len(text)
        elif choice < 0.92:
            gap = rng.randint(0, 5)
            lines.append("%-8s ds %d" % (label, gap))
            address += gap
        else:
            unknown = [b for b in range(256) if b not in first_bytes]
            if unknown:
                lines.append("%-8s db %d" % (label, rng.choice(unknown)))
                address += 1
                given += 1
        if label and len(lines) > written:
            labels.append(label)
    if rng.random() < 0.3:  # an instruction cut by the run's end: its first byte alone
        sized = [op for _, op, size, _ in table if size > 0]
        if sized and may_cut(address):
            lines.append("        db %d" % (rng.choice(sized) & 0xFF))
            lines.append("        ds 1")
            given += 1
    return given


def generate(rng, wrap):
    taken = set()
    table = []  # (name, opcode, size, relative)
    for _ in range(rng.randint(1, 40)):
        size, relative = rng.randint(0, 2), rng.randint(0, 1)
        opcode = rng.randint(0, 255)
        if table and rng.random() < 0.15:  # the same first byte again, alike or not
            opcode = table[rng.randrange(len(table))][1] + rng.choice([0, 0x100])
        table.append((name(rng, taken), opcode, size, relative))
    defs = []
    for n, opcode, size, relative in table:
        parts = ["%d" % opcode, "%d" % size] if size or relative else ["%d" % opcode]
        if relative or rng.random() < 0.3:
            parts = ["%d" % opcode, "%d" % size, "%d" % relative]
        defs.append("%-15s dm %s" % (n, ",".join(parts)))
    if rng.random() < 0.5:
        defs.append("%s equ %d" % (name(rng, taken), rng.randint(0, 65535)))
    first_bytes = {op & 0xFF for _, op, _, _ in table}

    lines = ['        include "defs.inc"']
    labels = []
    if wrap:
        windows = wrapping_windows(rng)
    else:
        # Windows that never overlap, so every address is given once.
        starts = sorted(rng.sample(range(0, 0xFFF0, 0x40), rng.randint(1, 6)))
        if rng.random() < 0.3:
            starts = sorted(set(starts) | {0x0000})
        if rng.random() < 0.3:
            starts = sorted(set(starts) | {0xFF00})
        windows = [(start, min(start + rng.randint(4, 0x3C), 0xFFFE) - start, 0) for start in starts]
    offset = 0
    given = 0
    for start, length, window_offset in windows:
        if window_offset != offset:
            lines.append("        ofs %05Xh" % window_offset)
            offset = window_offset
        given += fill_window(rng, lines, table, labels, taken, first_bytes, (start - offset) & 0xFFFF, length,
                    # windows lie 10h apart at least; one cut at FFFF keeps its end
                    lambda address, start=start: (start + address) & 0xFFFF != 0 if wrap else start + address < 0xFFFE)
    if given == 0:  # windows of ds alone: one byte, so that Tolvo writes a data record
        lines.append("        db 0")
    return "\n".join(defs) + "\n", "\n".join(lines) + "\n"


class Failed(Exception):
    """A program that did not come back, with what was seen."""


def fail(i, what, result=None):
    text = "program %d: %s" % (i, what)
    if result is not None:
        text += "\n" + result.stdout[-2000:] + " " + result.stderr[-2000:]
    raise Failed(text)


def round_trip(i, defs, body, folder):
    """Program i through Tolvo, tolvodis, Tolvo and hex2load in folder of its own."""
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    def run_in(*args):
        return subprocess.run(args, capture_output=True, text=True, cwd=folder)
    with open(path("defs.inc"), "w") as f:
        f.write(defs)
    with open(path("prog.asm"), "w") as f:
        f.write(body)
    r = run_in("Tolvo", "-Sprog.sym", "-Oprog.hex", "prog.asm")
    if r.returncode != 0:
        fail(i, "the generated program does not assemble", r)
    original = hex_bytes(path("prog.hex"))
    for with_symbols in (False, True):
        args = ["tolvodis"] + (["-sprog.sym"] if with_symbols else []) + ["defs.inc", "prog.hex"]
        r = run_in(*args)
        if r.returncode != 0:
            fail(i, "tolvodis refused the HEX file", r)
        with open(path("back.asm"), "w") as f:
            f.write(r.stdout)
        r = run_in("Tolvo", "-Oback.hex", "back.asm")
        if r.returncode != 0:
            fail(i, "tolvodis' source does not assemble", r)
        if hex_bytes(path("back.hex")) != original:
            fail(i, "the bytes differ after the round trip%s" % (" with symbols" if with_symbols else ""))
    r = run_in("hex2load", "prog.hex", "prog.bin")
    if r.returncode != 0:
        fail(i, "hex2load refused Tolvo's HEX file", r)
    if load_image_bytes(path("prog.bin")) != shortest_run(original):
        fail(i, "hex2load's image is not the shortest run of the bytes given, from its lowest start")
    r = run_in("tolvodis", "defs.inc", "prog.bin")
    if r.returncode != 0:
        fail(i, "tolvodis refused the load image", r)
    exec_address = re.search(r"hex2load -e (0x[0-9A-F]{4})", r.stdout).group(1)
    with open(path("image.asm"), "w") as f:
        f.write(r.stdout)
    r = run_in("Tolvo", "-Oimage.hex", "image.asm")
    if r.returncode != 0:
        fail(i, "tolvodis' source of the load image does not assemble", r)
    r = run_in("hex2load", "-e", exec_address, "image.hex", "again.bin")
    if r.returncode != 0:
        fail(i, "hex2load refused the HEX file of the load image's source", r)
    if open(path("prog.bin"), "rb").read() != open(path("again.bin"), "rb").read():
        fail(i, "the load image differs after the round trip")
    shutil.rmtree(folder)


def main():
    args = sys.argv[1:]
    wrap = args[:1] == ["--wrap"]
    if wrap:
        args = args[1:]
    count = int(args[0])
    rng = random.Random(int(args[1]) if len(args) > 1 else 22)
    # The programs are drawn one after the other, so they do not depend on
    # how many are checked at once; each is checked in a folder of its own.
    programs = [generate(rng, wrap) for _ in range(count)]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = [pool.submit(round_trip, i, defs, body, "p%d" % i) for i, (defs, body) in enumerate(programs)]
        for job in jobs:
            try:
                job.result()
            except Failed as e:
                failures.append(str(e))
    if failures:
        print(failures[0])
        sys.exit(1)
    for what in ("HEX", "HEX with symbols", "load image"):
        print("%s: %d programs, the same bytes again" % (what, count))


if __name__ == "__main__":
    main()
