#!/usr/bin/env python3
"""tarvex-ls's diagnostics held to runs of the assemblers. Over generated
Tolvo programs (a dm table in an include, beside the program or in a folder
of includeFolders; labels of Latin letters and of UTF-8 ones, tabs, lines
longer than the 299 characters the core reads at once, data that warns, org
again, and one error or none, in the program or in the include) and Brevik
microprograms (fields, controls, labels, locations written again, long
lines, one error or none), the server is given each source as an editor
gives it, and every diagnostic it publishes must be one of the gcc-form
lines a run of the assembler prints on the same files, in the same order:
its range starting at that line and column (a long line's pieces mapped back
to the editor's line, the column counted in UTF-16 units), its code the
error's number (the run's documented report) or the warning's name, its
severity the line's kind. A place in an include stands at the program's
include line, and in the include itself once the editor opens it too (an
open include is checked as part of the program). After the fix, the
diagnostics are again those of a run: without the error. Beside them, a
few sessions of their own: a workspace given wrong (logged, the session
goes on), a program saved in Latin-1, an include opened after the program that could not find it, and
includes of the server's standard input and of a FIFO, which must neither
eat the messages nor wait.
Usage: diagnostics_test.py TARVEX_LS TOLVO BREVIK [PROGRAMS] [SEED]"""

import json
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SERVER, TOLVO, BREVIK = sys.argv[1:4]
PROGRAMS = int(sys.argv[4]) if len(sys.argv) > 4 else 40
SEED = int(sys.argv[5]) if len(sys.argv) > 5 else 32
LINE_MAX = 299  # characters the core reads of a line at once, its line feed among them
TIMEOUT = 30
failures = []
seen = {"error": 0, "warning": 0, "past a piece": 0, "in an include": 0}  # lines of the runs compared


class Session:
    """tarvex-ls over pipes, one message at a time."""

    def __init__(self, root, folders):
        self.process = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, cwd="/")
        self.pending = b""
        self.send({"id": 1, "method": "initialize", "params": {
            "processId": None, "rootUri": "file://" + root, "capabilities": {},
            "initializationOptions": {"includeFolders": folders}}})
        while "id" not in self.receive():
            pass
        self.send({"method": "initialized", "params": {}})

    def send(self, message):
        body = json.dumps(dict(message, jsonrpc="2.0")).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def take(self, size):
        deadline = time.monotonic() + TIMEOUT
        while len(self.pending) < size:
            if time.monotonic() > deadline:
                raise TimeoutError("no message from the server within %d seconds" % TIMEOUT)
            if select.select([self.process.stdout], [], [], 1)[0]:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise TimeoutError("the server's output ended")
                self.pending += chunk
        taken, self.pending = self.pending[:size], self.pending[size:]
        return taken

    def receive(self):
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            header += self.take(1)
        length = int(re.search(rb"Content-Length: (\d+)", header).group(1))
        return json.loads(self.take(length))

    def published(self, uris):
        """The next publishDiagnostics of each of uris, by URI."""
        got = {}
        while set(got) != set(uris):
            message = self.receive()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] in uris:
                got[message["params"]["uri"]] = message["params"]["diagnostics"]
        return got

    def end(self):
        self.send({"id": 99, "method": "shutdown"})
        self.send({"method": "exit"})
        self.process.stdin.close()
        return self.process.wait(timeout=TIMEOUT)


# ---- What a run prints -------------------------------------------------------

GCC_LINE = re.compile(r"^(.*?):(\d+):(\d+): (error|warning|note): (.*)$")
INCLUDED = re.compile(r"^In file included from (.*):(\d+):$")
REPORT = re.compile(r"^(?:Tolvo: Error (\d+):|Error (\d+): Brevik:)")


def run_lines(program, folder, main, options):
    """The error and warnings of a run: (chain of (file, line), file, line,
    column, kind, code), in the order it prints them; notes left out."""
    done = subprocess.run([program] + options + [main], cwd=folder, capture_output=True, timeout=TIMEOUT)
    number = None
    for line in done.stdout.decode("latin-1").splitlines():
        found = REPORT.match(line)
        if found:
            number = found.group(1) or found.group(2)
    items, chain = [], []
    for line in done.stderr.decode("utf-8", "surrogateescape").splitlines():
        included = INCLUDED.match(line)
        if included:
            chain.append((included.group(1), int(included.group(2))))
            continue
        found = GCC_LINE.match(line)
        if not found:
            continue
        file, at, column, kind, text = found.groups()
        if kind != "note":
            code = re.search(r"\[-W([a-z-]+)\]$", text).group(1) if kind == "warning" else number
            items.append((tuple(chain), file, int(at), int(column), kind, code))
        chain = []
    return items


def physical(data, line, column):
    """The physical line (from 0) and byte of a run's line and column (from
    1), the pieces of a line past LINE_MAX counted as the core counts them."""
    number = 0
    for index, text in enumerate(data.split(b"\n")):
        has_end = index < data.count(b"\n")
        size = len(text) + (1 if has_end else 0)
        for start in range(0, max(size, 1), LINE_MAX):
            number += 1
            if number == line:
                return index, start + column - 1
    raise ValueError("line %d past the end" % line)


def units(data, index, byte):
    """The UTF-16 units of line index of data before byte."""
    line = data.split(b"\n")[index]
    return len(line[:byte].decode("utf-8", "surrogateescape").encode("utf-16-le", "surrogatepass")) // 2


def first_word(data, index):
    line = data.split(b"\n")[index]
    return units(data, index, len(line) - len(line.lstrip(b" \t")))


def expected(items, files, main):
    """The diagnostics a run's items give each file: (line, character, code,
    severity), by file name; a place in an include also at the main
    source's line that includes it."""
    out = {name: [] for name in files}
    for chain, file, line, column, kind, code in items:
        name = os.path.normpath(file)
        severity = 1 if kind == "error" else 2
        index, byte = physical(files[name], line, column)
        seen[kind] += 1
        seen["past a piece"] += byte >= LINE_MAX - 1
        seen["in an include"] += name != main
        out[name].append((index, units(files[name], index, byte), code, severity))
        if name != main and chain:
            outer, at = chain[0]
            outer_index, _ = physical(files[os.path.normpath(outer)], at, 1)
            out[main].append((outer_index, first_word(files[main], outer_index), code, severity))
    return out


def got(diagnostics):
    return [(d["range"]["start"]["line"], d["range"]["start"]["character"], d.get("code"), d["severity"])
            for d in diagnostics]


# ---- Generated sources -------------------------------------------------------

def long_comment(rng):
    return "; " + "".join(rng.choice("abc xyz") for _ in range(rng.randint(LINE_MAX, 2 * LINE_MAX + 20)))


def tolvo_program(rng):
    """Files of a Tolvo program, its main source's name, the -I folders, and
    the fixed sources (the error taken out), or None without an error."""
    names = ["ld", "jp", "jr", "out", "nop", "mv" + str(rng.randint(0, 9))]
    sizes = {"ld": 1, "jp": 2, "jr": 1, "out": 1, "nop": 0}
    defs = ["; the instructions\n"]
    for opcode, name in enumerate(names):
        size = sizes.get(name, rng.randint(0, 2))
        sizes[name] = size
        defs.append("%s dm %02Xh,%d%s\n" % (name, 0x10 + opcode, size, ",1" if name == "jr" else ""))
    if rng.random() < 0.3:
        defs.append(" db 1, %d\n" % rng.choice([300, 0x1234]))
    in_folder = rng.random() < 0.5
    include = ("inc/" if in_folder else "") + "defs.inc"
    lines = [' include "defs.inc"\n', "base equ 100h\n", " org base\n"]
    labels = ["start"]
    lines.append("start: nop\n")
    for number in range(rng.randint(5, 40)):
        kind = rng.randrange(10)
        if kind == 0:
            label = rng.choice(["L%d" % number, "\u00e9t%d" % number, "\u00fc\u00df%d" % number])
            labels.append(label)
            lines.append("%s: ld %d\n" % (label, rng.randint(0, 255)))
        elif kind == 1:
            lines.append(" db %d, %d\n" % (rng.randint(0, 255), rng.choice([1, 300, 0x1234])))
        elif kind == 2:
            lines.append("\tjp %s\n" % rng.choice(labels))
        elif kind == 3:
            # Two statements on one line, the second where the core's next piece begins.
            lines.append(" db 1 ; \u00e9".ljust(LINE_MAX - 1) + " db %d\n" % rng.choice([2, 300]))
        elif kind == 4:
            lines.append(" db " + ", ".join(str(rng.randint(0, 9)) for _ in range(rng.randint(60, 95))) + "\n")
        elif kind == 5:
            lines.append(" org base\n")
        elif kind == 6:
            lines.append("J%d: jr J%d\n" % (number, number))
        elif kind == 7:
            lines.append("; \u00e9t\u00e9 \U0001d11e %d\n" % number)
        elif kind == 8:
            lines.append(" out %d ; \u00e0 %d\n" % (rng.randint(0, 255), number))
        else:
            lines.append(" dw %s+%d\n" % (rng.choice(labels), number))
    fixed = None
    fault = rng.randrange(7)
    if fault < 5:
        at = rng.randrange(4, len(lines) + 1)
        bad = [" %sq 1\n" % rng.choice(names), " jp nowhere\n", " db 12xz\n", "start: nop\n",
               long_comment(rng) + "\n"][fault]
        fixed = {"main.asm": "".join(lines), include: "".join(defs)}
        lines.insert(at, bad)
    elif fault == 5:
        fixed = {"main.asm": "".join(lines), include: "".join(defs)}
        defs.insert(rng.randrange(1, len(defs) + 1), " bogus\n")
    files = {"main.asm": "".join(lines), include: "".join(defs)}
    return files, "main.asm", ["inc"] if in_folder else [], fixed


def brevik_program(rng):
    lines = ["acc equ 2\n", "pass equ 0\n"]
    fields = ["rm", "wm", "rr", "wr", "ra", "wi", "wl", "wh"]
    for inst in range(rng.randint(1, 4)):
        lines.append(" set inst %d\n set adr 0\n" % rng.choice([inst, 0]))
        for step in range(rng.randint(1, 12)):
            words = rng.sample(fields, rng.randint(0, 3))
            words += rng.sample(["reg=acc", "fun=pass", "fun=%d" % rng.randint(0, 40), "nadr=0"], rng.randint(0, 2))
            label = "s%d_%d " % (inst, step) if rng.random() < 0.2 else ""
            kind = rng.randrange(8)
            if kind == 0:
                lines.append((" code rm ; " + "\u00e9" * 20).ljust(LINE_MAX - 1) + " code " + " ".join(words) + "\n")
            elif kind == 1:
                lines.append(label + "\tcode" + "\t" * rng.randint(1, 3) + " ".join(words) + "\n")
            elif kind == 2:
                lines.append(" set adr %d\n" % rng.randint(0, step))
            elif kind == 3:
                lines.append(" if flg=1 %s\n else flg=0 %s\n" % (" ".join(words), rng.choice(fields)))
            else:
                lines.append(label + "\tcode " + " ".join(words) + "\n")
    fixed = None
    fault = rng.randrange(6)
    if fault < 5:
        fixed = {"m.mic": "".join(lines)}
        bad = [" code rmm\n", " code reg 5\n", " code nadr=nowhere\n", " bogus\n", long_comment(rng) + "\n"][fault]
        lines.insert(rng.randrange(2, len(lines) + 1), bad)
    return {"m.mic": "".join(lines)}, "m.mic", [], fixed


# ---- The comparison ----------------------------------------------------------

def write(folder, files):
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(text.encode())


def compare(name, assembler, files, main, folders, fixed, language):
    folder = tempfile.mkdtemp(prefix="tarvex-ls-diag-")
    try:
        write(folder, files)
        data = {n: t.encode() for n, t in files.items()}
        options = ["-I" + f for f in folders]
        wanted = expected(run_lines(assembler, folder, main, options), data, main)
        session = Session(folder, folders)
        uri = {n: "file://" + os.path.join(folder, n) for n in files}
        session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri[main], "languageId": language, "version": 1, "text": files[main]}}})
        check(name + ": the program", got(session.published([uri[main]])[uri[main]]), wanted[main])
        for other in files:
            if other == main:
                continue
            # The include opened too: its places at their own lines.
            session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": uri[other], "languageId": language, "version": 1, "text": files[other]}}})
            published = session.published([uri[main], uri[other]])
            check(name + ": the include " + other, got(published[uri[other]]), wanted[other])
            check(name + ": the program with its include open", got(published[uri[main]]), wanted[main])
        if fixed:
            write(folder, fixed)
            fixed_data = {n: t.encode() for n, t in fixed.items()}
            again = expected(run_lines(assembler, folder, main, options), fixed_data, main)
            changed = [n for n in fixed if fixed[n] != files[n]]
            for n in changed:
                session.send({"method": "textDocument/didChange", "params": {
                    "textDocument": {"uri": uri[n], "version": 2}, "contentChanges": [{"text": fixed[n]}]}})
            published = session.published([uri[n] for n in fixed])
            for n in fixed:
                check(name + ": after the fix, " + n, got(published[uri[n]]), again[n])
            if any(d[3] == 1 for n in fixed for d in again[n]):
                failures.append(name + ": the fixed sources still have an error")
        check(name + ": status", session.end(), 0)
    except (TimeoutError, ValueError, KeyError) as fault:
        failures.append("%s: %s (sources kept in %s)" % (name, fault, folder))
        return
    shutil.rmtree(folder)


def check(name, got_value, wanted):
    if got_value != wanted:
        failures.append("%s:\n  got    %r\n  wanted %r" % (name, got_value, wanted))


def include_opened_later():
    """A program whose include is on no disk, then opened in the editor."""
    folder = tempfile.mkdtemp(prefix="tarvex-ls-diag-")
    try:
        session = Session(folder, [])
        program, include = "file://" + folder + "/p.asm", "file://" + folder + "/later.inc"
        session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": program, "languageId": "tolvo", "version": 1, "text": ' include "later.inc"\n'}}})
        found = session.published([program])[program]
        check("an include not found", [(d["message"].split("\n")[0], d.get("code")) for d in found],
              [("Open error: later.inc", None)])
        session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": include, "languageId": "tolvo", "version": 1, "text": "; found\n"}}})
        check("the include opened", session.published([program, include]), {program: [], include: []})
        check("the include opened: status", session.end(), 0)
    except TimeoutError as fault:
        failures.append("the include opened later: %s" % fault)
    shutil.rmtree(folder)


def standard_input_included():
    """A program that includes the server's standard input reads nothing of
    the messages, and one that includes a FIFO does not wait for a writer:
    the session goes on."""
    folder = tempfile.mkdtemp(prefix="tarvex-ls-diag-")
    try:
        session = Session(folder, [])
        program = "file://" + folder + "/p.asm"
        for version, name in enumerate(["/dev/stdin", "/proc/self/fd/0"]):
            session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": program, "languageId": "tolvo", "version": version, "text": ' include "%s"\n bogus\n' % name}}})
            found = session.published([program])[program]
            check("standard input included as " + name, [(d["range"]["start"]["line"], d.get("code")) for d in found],
                  [(1, "7")])
        # A FIFO would keep its opening waiting for a writer: it cannot be opened.
        os.mkfifo(os.path.join(folder, "pipe.inc"))
        session.send({"method": "textDocument/didChange", "params": {
            "textDocument": {"uri": program, "version": 5}, "contentChanges": [{"text": ' include "pipe.inc"\n'}]}})
        found = session.published([program])[program]
        check("a FIFO included", [d["message"].split("\n")[:2] for d in found],
              [["Open error: pipe.inc", "cannot open pipe.inc: Resource temporarily unavailable"]])
        check("standard input included: status", session.end(), 0)
    except TimeoutError as fault:
        failures.append("standard input included: %s" % fault)
    shutil.rmtree(folder)


def latin1_file():
    """A program saved in Latin-1, which the editor sends in UTF-8: its
    diagnostics are those of a run on the file's bytes (a label of eleven
    letters is no error there; in UTF-8 it would be 22 bytes long)."""
    folder = tempfile.mkdtemp(prefix="tarvex-ls-diag-")
    try:
        text = " org 100h\n" + "\u00e9" * 11 + ": db 1\n\u00fc\u00df: db 1, 300 ; \u00e0\n\u00e0\u00e8: ldd 5\n"
        with open(os.path.join(folder, "l.asm"), "wb") as out:
            out.write(text.encode("latin-1"))
        items = run_lines(TOLVO, folder, "l.asm", [])
        wanted = [(line - 1, column - 1, code, 1 if kind == "error" else 2)
                  for _, _, line, column, kind, code in items]  # a Latin-1 byte is one unit
        session = Session(folder, [])
        uri = "file://" + folder + "/l.asm"
        session.send({"method": "textDocument/didOpen", "params": {"textDocument": {
            "uri": uri, "languageId": "tolvo", "version": 1, "text": text}}})
        check("a Latin-1 file", got(session.published([uri])[uri]), wanted)
        check("a Latin-1 file: the run", [item[-1] for item in items], ["7"])
        check("a Latin-1 file: status", session.end(), 0)
    except TimeoutError as fault:
        failures.append("a Latin-1 file: %s" % fault)
    shutil.rmtree(folder)


def faulty_workspace():
    """A root that is no folder and include folders that are no strings are
    logged; the session goes on in the server's own folder."""
    def frame(message):
        body = json.dumps(dict(message, jsonrpc="2.0")).encode()
        return b"Content-Length: %d\r\n\r\n" % len(body) + body
    data = frame({"id": 1, "method": "initialize", "params": {
        "rootUri": "file:///no/such/folder", "initializationOptions": {"includeFolders": [5, "inc", None]}}})
    data += frame({"id": 2, "method": "initialize", "params": {"initializationOptions": {"includeFolders": "inc"}}})
    data += frame({"id": 3, "method": "shutdown"}) + frame({"method": "exit"})
    done = subprocess.run([SERVER], input=data, capture_output=True, timeout=TIMEOUT, cwd="/")
    check("a faulty workspace: log", done.stderr.decode().splitlines(), [
        "tarvex-ls: cannot enter /no/such/folder: No such file or directory",
        "tarvex-ls: initialize: an include folder that is no string is passed over",
        "tarvex-ls: initialize: an include folder that is no string is passed over"])
    check("a faulty workspace: answers", (done.returncode, done.stdout.count(b'"result"')), (0, 2))


faulty_workspace()
latin1_file()
include_opened_later()
standard_input_included()
rng = random.Random(SEED)
for number in range(PROGRAMS):
    files, main, folders, fixed = tolvo_program(rng)
    compare("Tolvo program %d" % number, TOLVO, files, main, folders, fixed, "tolvo")
    files, main, folders, fixed = brevik_program(rng)
    compare("Brevik program %d" % number, BREVIK, files, main, folders, fixed, "brevik")
for failure in failures:
    print("FAIL: " + failure)
print("%d Tolvo and %d Brevik programs compared, seed %d: %s" %
      (PROGRAMS, PROGRAMS, SEED, ", ".join("%d %s" % (n, what) for what, n in seen.items())))
sys.exit(1 if failures else 0)
