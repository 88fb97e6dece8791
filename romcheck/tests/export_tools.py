#!/usr/bin/env python3
"""What romcheck's export and dot cases check, written apart from romcheck:
generated control stores, the words of three ROM images, a reader of the
"v2.0 raw" image of Logisim and Digital, and the graph's promises.

  export_tools.py stores N FOLDER       writes FOLDER/s0.zep ... s(N-1).zep
  export_tools.py small N FOLDER        writes FOLDER/g0.zep ...: a few opcodes of a few steps
  export_tools.py words PREFIX...       the words of PREFIX.ROM1.BIN ... a line each
  export_tools.py bytes FILE            the bytes of FILE, two digits a line
  export_tools.py logisim FILE DIGITS   the values of a v2.0 raw image, a line each
  export_tools.py readback N            s0.txt ... (logisim) and s0.b24 ... (bin24)
                                        against s0.ROM1.BIN ...; a line each that differs
  export_tools.py circuit ABITS DBITS   a Logisim circuit that prints every word of its RAM
  export_tools.py table FILE ABITS DIGITS   the words of its -tty table, by address
  export_tools.py graph ZEP GRAPH [OPCODE...]   checks the dot graph of ZEP: its nodes, marks, dead steps, entries and edges
"""
import random
import re
import sys

WORDS = 32768
ERASED = 0xFFFFFF
WI = 1 << 15


def address(opcode, step, flag):
    return opcode | step << 8 | flag << 14


def write_zep(name, records):
    with open(name, "w") as f:
        for a, w in records:
            f.write("%04X %06X\n" % (a, w))


def stores(count, folder):
    """s0 empty, s1 every location with its own word, s2 every location in
    runs of one word an opcode, the rest a few to a few thousand records,
    locations given twice among them, words random or from a few."""
    rng = random.Random(23)
    for k in range(count):
        if k == 0:
            records = []
        elif k == 1:
            records = [(a, rng.randrange(1 << 24)) for a in range(WORDS)]
        elif k == 2:
            records = [(a, (a & 0xFF) * 0x10101 ^ 0xC0FC00) for a in range(WORDS)]
        else:
            few = [0, ERASED, 0xC0FC00, rng.randrange(1 << 24)]
            n = rng.choice([1, 7, 100, 1000, 5000])
            records = []
            for _ in range(n):
                a = rng.randrange(WORDS) if rng.random() < 0.7 else rng.randrange(64) << 8 | rng.randrange(4)
                w = rng.randrange(1 << 24) if rng.random() < 0.5 else rng.choice(few)
                records.append((a, w))
        write_zep("%s/s%d.zep" % (folder, k), records)


def small(count, folder):
    """Three opcodes of steps 0 to 7 each, a location programmed or not at
    random, nadr 0 to 9 (so some lead to unprogrammed steps) and wi driven in
    one word of five."""
    rng = random.Random(7)
    for k in range(count):
        records = []
        for op in rng.sample(range(256), 3):
            for step in range(8):
                for flag in (0, 1):
                    if rng.random() < 0.6:
                        w = rng.randrange(1 << 24) & ~(0x3F << 16) | rng.randrange(10) << 16
                        w = w | WI if rng.random() < 0.8 else w & ~WI
                        records.append((address(op, step, flag), w))
        write_zep("%s/g%d.zep" % (folder, k), records)


def image_words(prefix):
    lanes = []
    for lane in (1, 2, 3):
        with open("%s.ROM%d.BIN" % (prefix, lane), "rb") as f:
            lanes.append(f.read())
    for lane in lanes:
        if len(lane) != WORDS:
            sys.exit("%s: an image of %d bytes" % (prefix, len(lane)))
    return [lanes[0][a] | lanes[1][a] << 8 | lanes[2][a] << 16 for a in range(WORDS)]


def read_logisim(name):
    """The v2.0 raw format as Logisim's guide describes it: the first line
    "v2.0 raw", then values in hexadecimal from address 0, several on a
    line as wanted, a run of n equal values written n*value (n in base
    10). Locations the file leaves out would load as 0; here the values
    are answered as the file lists them, so a short file shows."""
    with open(name) as f:
        lines = f.read().split("\n")
    if lines[0].strip() != "v2.0 raw":
        sys.exit("%s: the first line is %r, not v2.0 raw" % (name, lines[0]))
    values = []
    for line in lines[1:]:
        for token in line.split():
            times, _, value = token.rpartition("*")
            values.extend([int(value, 16)] * (int(times) if times else 1))
    return values


# The circuit's wires, each from one point to another, and its components:
# library (0 wiring, 1 memory), location, name and attributes.
WIRES = [((100, 100), (280, 100)), ((280, 100), (280, 220)), ((280, 220), (280, 290)),
         ((280, 290), (360, 290)), ((360, 290), (360, 310)), ((360, 310), (380, 310)),
         ((300, 200), (380, 200)), ((380, 200), (460, 200)), ((380, 200), (380, 120)),
         ((300, 210), (300, 330)), ((300, 330), (380, 330)), ((420, 310), (460, 310)),
         ((600, 200), (650, 200))]


def components(abits, dbits):
    pin = lambda facing, width, label: [("facing", facing), ("output", "true"), ("width", width), ("label", label)]
    return [
        (0, (100, 100), "Clock", []),
        (1, (300, 200), "Counter", [("width", abits), ("max", "0x%x" % ((1 << abits) - 1)), ("ongoal", "wrap")]),
        (1, (420, 310), "D Flip-Flop", []),
        (1, (600, 200), "RAM", [("addrWidth", abits), ("dataWidth", dbits)]),
        (0, (380, 120), "Pin", pin("south", abits, "address")),
        (0, (650, 200), "Pin", pin("west", dbits, "data")),
        (0, (460, 310), "Pin", pin("west", 1, "halt")),
    ]


def circuit(abits, dbits):
    """A clock drives a counter of ABITS bits (0 at the start, wrapping after
    the last address) which addresses a RAM of ABITS address and DBITS data
    bits; output pins show the address and the RAM's data, so that -tty table
    prints a row at every clock. A port touching a wire's end joins it: the
    counter's output (300,200), its clock (280,220) and carry (300,210); the
    RAM's address (460,200) and data (600,200); the flip-flop's clock
    (380,310), D (380,330) and Q (420,310). The flip-flop takes the carry of
    the last address at the clock that wraps the counter to 0, and its Q is
    the halt pin: the run stops after the row of address 0 read again. In
    Logisim's .circ format of version 2.7.1."""
    point = lambda p: "(%d,%d)" % p
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
             '<project source="2.7.1" version="1.0">',
             '  <lib desc="#Wiring" name="0"/>',
             '  <lib desc="#Memory" name="1"/>',
             '  <main name="main"/>',
             '  <circuit name="main">',
             '    <a name="circuit" val="main"/>']
    lines += ['    <wire from="%s" to="%s"/>' % (point(a), point(b)) for a, b in WIRES]
    for lib, loc, name, attributes in components(abits, dbits):
        head = '    <comp lib="%d" loc="%s" name="%s"' % (lib, point(loc), name)
        if not attributes:
            lines.append(head + "/>")
            continue
        lines.append(head + ">")
        lines += ['      <a name="%s" val="%s"/>' % a for a in attributes]
        lines.append("    </comp>")
    lines += ["  </circuit>", "</project>"]
    return "\n".join(lines) + "\n"


def read_table(name, abits):
    """The words of a -tty table of the circuit above, by address, from rows
    "ADDRESS<tab>DATA" in binary, groups of four digits split by spaces, and
    the line "halted due to halt pin". The first row, address 0, is printed
    before the image loaded reaches the RAM's output, so address 0 is taken
    from the last row, after the wrap; every other address must come once, in
    order."""
    with open(name) as f:
        lines = f.read().split("\n")
    if lines[-2:] != ["halted due to halt pin", ""]:
        sys.exit("%s: does not end in the halt, but %r" % (name, lines[-2:]))
    try:
        rows = [tuple(int(f.replace(" ", ""), 2) for f in line.split("\t")) for line in lines[:-2]]
    except ValueError:
        sys.exit("%s: a row that is not two binary numbers" % name)
    words = 1 << abits
    addresses = [a for a, _ in rows]
    if addresses != list(range(words)) + [0]:
        sys.exit("%s: %d rows, not addresses 0 to %d and 0 again" % (name, len(rows), words - 1))
    return [rows[-1][1]] + [d for _, d in rows[1:-1]]


def graph(zep, dot_name, opcodes):
    word = [ERASED] * WORDS
    programmed = [False] * WORDS
    with open(zep) as f:
        for line in f:
            a, w = line.split()
            word[int(a, 16)] = int(w, 16)
            programmed[int(a, 16)] = True
    if not opcodes:
        opcodes = [op for op in range(256) if programmed[address(op, 0, 0)] or programmed[address(op, 0, 1)]]
    nodes, edges = {}, []
    with open(dot_name) as f:
        for line in f:
            m = re.match(r"\s+(op[0-9A-F]{2}_\w+) -> (op[0-9A-F]{2}_\w+)(?: \[(.*)\])?;$", line)
            if m:
                attributes = m.group(3) or ""
                edges.append((m.group(1), m.group(2), "color=red" in attributes, "style=dotted" in attributes))
                continue
            m = re.match(r"\s+(op[0-9A-F]{2}_\w+) \[(.*)\];$", line)
            if m:
                nodes[m.group(1)] = m.group(2)
    want_nodes, want_edges = {}, []
    steps = 0
    for op in opcodes:
        p = lambda s, f: programmed[address(op, s, f)]
        w = lambda s, f: word[address(op, s, f)]
        nadr = lambda s, f: w(s, f) >> 16 & 0x3F
        name = "op%02X_" % op
        # Reached as lint follows: from step 0 along nadr of every programmed word.
        reached, todo = ({0}, [0]) if p(0, 0) or p(0, 1) else (set(), [])
        while todo:
            s = todo.pop()
            for f in (0, 1):
                if p(s, f) and nadr(s, f) not in reached:
                    reached.add(nadr(s, f))
                    todo.append(nadr(s, f))
        used = [s for s in range(64) if p(s, 0) or p(s, 1)]
        steps += len(used)
        red = {s for s in reached if not p(s, 0) and not p(s, 1)}
        targets = {nadr(s, f) for s in used for f in (0, 1) if p(s, f) and w(s, f) & WI}
        # A node: (marked red or orange, drawn dead).
        for s in used:
            want_nodes[name + "s%d" % s] = (s in reached and p(s, 0) != p(s, 1), s not in reached)
        for s in red | {t for t in targets if not p(t, 0) and not p(t, 1)}:
            want_nodes[name + "u%d" % s] = (s in red, False)
        if any(p(s, f) and not w(s, f) & WI for s in used for f in (0, 1)):
            want_nodes[name + "next"] = (False, False)
        if not used:
            want_nodes[name + "none"] = (False, False)
        if 0 in used:
            want_nodes[name + "entry"] = (False, False)
            want_edges.append((name + "entry", name + "s0", False, False))
        to = lambda s, f: "next" if not w(s, f) & WI else ("s" if p(nadr(s, f), 0) or p(nadr(s, f), 1) else "u") + str(nadr(s, f))
        for s in used:
            flags = [f for f in (0, 1) if p(s, f)]
            if len(flags) == 2 and to(s, 0) == to(s, 1) and nadr(s, 0) == nadr(s, 1):
                flags = [0]
            for f in flags:
                target = to(s, f)
                marked = target[0] == "u" and nadr(s, f) in red
                want_edges.append((name + "s%d" % s, name + target, marked, not marked and s not in reached))
                if target == "next" and nadr(s, f) in red:
                    want_edges.append((name + "s%d" % s, name + "u%d" % nadr(s, f), True, False))
    # Step 0 is drawn first, after its entry.
    for op in opcodes:
        name = "op%02X_" % op
        order = [n for n in nodes if n.startswith(name)]
        if name + "entry" in want_nodes and order[:2] != [name + "entry", name + "s0"]:
            print("opcode %02X: drawn first %s, wanted its entry, then step 0" % (op, order[:2]))
            return 1
    got_nodes = {n: ("color=red" in a or "color=orange" in a, "style=dotted" in a and ", dead:" in a)
                 for n, a in nodes.items()}
    if got_nodes != want_nodes:
        for n in sorted(set(got_nodes) | set(want_nodes)):
            if got_nodes.get(n) != want_nodes.get(n):
                print("node %s: drawn %s, wanted %s" % (n, got_nodes.get(n), want_nodes.get(n)))
        return 1
    if sorted(edges) != sorted(want_edges):
        print("edges differ: drawn %d, wanted %d" % (len(edges), len(want_edges)))
        for e in sorted(set(edges) ^ set(want_edges))[:10]:
            print("  ", e, "drawn" if e in edges else "wanted")
        return 1
    print("%s: %d opcodes, %d step nodes for %d programmed steps, %d marked nodes, %d dead, %d edges (%d marked)" % (
        zep, len(opcodes), sum(1 for n in nodes if re.match(r"op.._s", n)), steps,
        sum(m for m, _ in got_nodes.values()), sum(d for _, d in got_nodes.values()), len(edges),
        sum(e[2] for e in edges)))
    return 0


def main(argv):
    command = argv[1]
    if command == "stores":
        stores(int(argv[2]), argv[3])
    elif command == "small":
        small(int(argv[2]), argv[3])
    elif command == "words":
        out = sys.stdout
        for prefix in argv[2:]:
            out.write("".join("%06x\n" % w for w in image_words(prefix)))
    elif command == "bytes":
        with open(argv[2], "rb") as f:
            sys.stdout.write("".join("%02x\n" % b for b in f.read()))
    elif command == "logisim":
        sys.stdout.write("".join("%0*x\n" % (int(argv[3]), v) for v in read_logisim(argv[2])))
    elif command == "readback":
        for k in range(int(argv[2])):
            words = image_words("s%d" % k)
            if read_logisim("s%d.txt" % k) != words:
                print("s%d: the logisim image reads otherwise" % k)
            with open("s%d.b24" % k, "rb") as f:
                if f.read() != bytes(b for w in words for b in (w & 0xFF, w >> 8 & 0xFF, w >> 16)):
                    print("s%d: bin24 is not the images' bytes, low byte first" % k)
    elif command == "circuit":
        sys.stdout.write(circuit(int(argv[2]), int(argv[3])))
    elif command == "table":
        words = read_table(argv[2], int(argv[3]))
        sys.stdout.write("".join("%0*x\n" % (int(argv[4]), w) for w in words))
    elif command == "graph":
        return graph(argv[2], argv[3], [int(x, 0) for x in argv[4:]])
    else:
        sys.exit("export_tools.py: no command " + command)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
