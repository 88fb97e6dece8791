"""Writes into a folder the dm tables of check_generated.sh and
check_grammars.sh, a program for each that uses every mnemonic, and
generated.txt, the places where each must show as an instruction and where
a longer token must not (grammar_test.asm the same for the TextMate test
runner)."""
import random
import sys

# The bytes a Tolvo token may hold: none of its delimiters (NUL, tab, line
# feed, Ctrl-Z, space, # + , - : ;), nor the carriage return and form feed
# an editor takes for line ends.
TOKEN = [b for b in range(1, 256) if b not in b"\t\n\x1a #+,-:;\r\x0c\x0b"]
KEYWORDS = {b"org", b"ofs", b"equ", b"db", b"dw", b"ds", b"dm", b"include"}
FIXED = [b"nop", b"ld.b", b"1x", b'"q', b"contained", b"a|b", b"sl/x", b"b\\s", b"k[1]", b"x*~^$",
         b"\x01c", "né".encode(), "€uro".encode(), "𝄞".encode(), b"z\xe9", b"\xff", b"_a"]


def names(rng, utf8):
    """Mnemonics: the fixed ones, then random ones of ASCII or of UTF-8
    (utf8) or of any bytes, unique, at most 15 bytes."""
    out = [n for n in FIXED if utf8 == is_utf8(n)]
    seen = set(out)
    while len(out) < 120:
        if utf8:
            text = "".join(rng.choice("abzAZ09_.!?$%&'()*/<=>@[]^`{|}~\\\"éßΩ€Ж") for _ in range(rng.randint(1, 5)))
            name = text.encode()[:15]
            if not is_utf8(name):
                continue
        else:
            name = bytes(rng.choice(TOKEN) for _ in range(rng.randint(1, 15)))
            if is_utf8(name):
                continue
        if name not in seen and name not in KEYWORDS:
            seen.add(name)
            out.append(name)
    return out


def is_utf8(name):
    try:
        name.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def main(folder):
    rng = random.Random(32)
    rows = []
    tables = {}
    # mixed.asm uses the UTF-8 mnemonics in a file that is not UTF-8 (a
    # comment holds 0xFF), which an editor reads as Latin-1.
    for kind, utf8, program in (("utf8", True, "utf8.asm"), ("bytes", False, "bytes.asm"),
                                ("utf8", True, "mixed.asm")):
        if kind not in tables:
            tables[kind] = names(rng, utf8)
            with open(f"{folder}/{kind}.inc", "wb") as f:
                for i, name in enumerate(tables[kind]):
                    f.write(name + b" dm %d\n" % i)
        table = tables[kind]
        lines = [b'        include "%s.inc" ; \xff' % kind.encode() if program == "mixed.asm"
                 else b'        include "%s.inc"' % kind.encode()]
        for name in table:
            lines.append(b"        " + name)
            rows.append(f"{program} {len(lines)} 9 tolvoInstruction Keyword")
            rows.append(f"{program} {len(lines)} $ tolvoInstruction Keyword")
            lines.append(b"        " + name + b"Q")
            rows.append(f"{program} {len(lines)} $ !tolvoInstruction -")
        with open(f"{folder}/{program}", "wb") as f:
            f.write(b"\n".join(lines) + b"\n")
        rows.insert(0, f"{program} filetype tolvo")
    with open(f"{folder}/generated.txt", "w") as f:
        f.write("\n".join(rows) + "\n")
    write_grammar_test(folder, tables["utf8"])


def write_grammar_test(folder, table):
    """grammar_test.asm: the UTF-8 table's mnemonics as the TextMate test
    runner reads them, each asserted an instruction over all its characters
    (UTF-16 units, as the runner counts), and the longer token not."""
    lines = ['; SYNTAX TEST "source.tolvo" "every mnemonic of a generated table"', '        include "utf8.inc"']
    for name in table:
        text = name.decode()
        width = len(text.encode("utf-16-le")) // 2
        lines += ["        " + text, ";       " + "^" * width + " keyword.other.instruction.tolvo",
                  "        " + text + "Q", ";       " + "^" * (width + 1) + " - keyword.other.instruction.tolvo"]
    with open(f"{folder}/grammar_test.asm", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


main(sys.argv[1])
