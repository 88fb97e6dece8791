#!/usr/bin/env python3
"""tarvex-ls over pipes, as an editor drives it: framing faults, unknown
methods, requests out of order, documents of any content, and the statuses
of shutdown and exit. Every byte the server writes on standard output must
be a framed JSON-RPC message (its length exact); its log is on standard
error. Each run is bounded in time, so a hang fails it.
Usage: protocol_test.py TARVEX_LS"""

import json
import os
import select
import subprocess
import sys
import threading
import time

SERVER = sys.argv[1]
TIMEOUT = 60  # seconds a whole session may take
failures = []


def frame(body):
    """A message: a dict as JSON, or bytes as they stand."""
    if not isinstance(body, bytes):
        body = json.dumps(body).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def request(id_, method, params=None):
    message = {"jsonrpc": "2.0", "id": id_, "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


def notify(method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


INITIALIZE = request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": {}})
INITIALIZED = notify("initialized", {})
SHUTDOWN = request(99, "shutdown")
EXIT = notify("exit")
START = INITIALIZE + INITIALIZED
END = SHUTDOWN + EXIT


def parse_output(out):
    """The messages of out; raises ValueError at the first byte that is no
    part of a well-framed JSON-RPC message."""
    messages = []
    at = 0
    while at < len(out):
        head_end = out.find(b"\r\n\r\n", at)
        if head_end < 0:
            raise ValueError("bytes after the last message: %r" % out[at:at + 60])
        header = out[at:head_end].decode("ascii")
        if not header.startswith("Content-Length: ") or "\r\n" in header:
            raise ValueError("a header other than Content-Length alone: %r" % header)
        length = int(header[len("Content-Length: "):])
        body = out[head_end + 4:head_end + 4 + length]
        if len(body) != length:
            raise ValueError("a body shorter than its Content-Length")
        message = json.loads(body)
        if message.get("jsonrpc") != "2.0":
            raise ValueError("a message without jsonrpc 2.0: %r" % message)
        messages.append(message)
        at = head_end + 4 + length
    return messages


def run(name, data, cwd=None):
    """Runs a session of data (in folder cwd); answers (status, messages,
    log lines)."""
    try:
        done = subprocess.run([SERVER], input=data, capture_output=True, timeout=TIMEOUT, cwd=cwd)
    except subprocess.TimeoutExpired:
        failures.append("%s: no end within %d seconds" % (name, TIMEOUT))
        return None, [], []
    try:
        messages = parse_output(done.stdout)
    except ValueError as fault:
        failures.append("%s: standard output: %s" % (name, fault))
        messages = []
    return done.returncode, messages, done.stderr.decode("utf-8", "replace").splitlines()


def check(name, got, wanted):
    if got != wanted:
        failures.append("%s:\n  got    %r\n  wanted %r" % (name, got, wanted))


def answers(messages):
    """The answers among messages: (id, error code or "result")."""
    return [(m["id"], m["error"]["code"] if "error" in m else "result") for m in messages if "method" not in m]


def published(messages):
    """The publishDiagnostics among messages: (uri, version, diagnostics)."""
    return [(m["params"]["uri"], m["params"].get("version"), m["params"]["diagnostics"])
            for m in messages if m.get("method") == "textDocument/publishDiagnostics"]


def framing_faults():
    # Each fault, then a request that must be answered: the server goes on.
    after = request(2, "no/such/method")
    cases = [
        ("a body that is not JSON", frame(b"{not json"), [(None, -32700)],
         ["tarvex-ls: a message whose body is not JSON"]),
        ("a JSON array (a batch)", frame(b"[1,2]"), [(None, -32600)],
         ["tarvex-ls: a message that is no JSON object (the protocol has no batches)"]),
        ("a JSON number", frame(b"42"), [(None, -32600)],
         ["tarvex-ls: a message that is no JSON object (the protocol has no batches)"]),
        ("no jsonrpc, with an id", frame({"id": 7, "method": "initialize"}), [(7, -32600)],
         ["tarvex-ls: a message without \"jsonrpc\": \"2.0\""]),
        ("a method that is no string", frame({"jsonrpc": "2.0", "id": "s", "method": 5}), [("s", -32600)],
         ["tarvex-ls: a message whose method is missing or no string"]),
        ("an id that is an object", frame({"jsonrpc": "2.0", "id": {}, "method": "shutdown"}), [(None, -32600)],
         ["tarvex-ls: a request whose id is neither an integer nor a string"]),
        ("params that is a string", frame({"jsonrpc": "2.0", "id": 3, "method": "shutdown", "params": "x"}),
         [(3, -32602)], ["tarvex-ls: shutdown: params is neither an object nor an array"]),
        ("a body that is not UTF-8", frame(b'{"jsonrpc":"2.0","method":"x\xe9"}'), [(None, -32700)],
         ["tarvex-ls: a message whose body is not JSON"]),
        ("JSON nested a million deep", frame(b"[" * 1000000), [(None, -32700)],
         ["tarvex-ls: a message whose body is not JSON"]),
        ("a header without Content-Length", b"Content-Type: x\r\n\r\n", [],
         ["tarvex-ls: a header without Content-Length"]),
        ("a Content-Length that is no number", b"Content-Length: -5\r\n\r\n", [],
         ["tarvex-ls: a Content-Length that is no number: \"Content-Length: -5\""]),
        ("a header line of 100,000 bytes", b"X" * 100000 + b"\r\n\r\n", [],
         ["tarvex-ls: a header line longer than 1024 bytes"]),
        ("garbage, then a message within the same line", b"\x00\xff junk Content-Length: 2\r\n\r\n{}",
         [(None, -32600)], ["tarvex-ls: not a header line: \"\\x00\\xFF junk Content-Length: 2\"",
                            "tarvex-ls: a message without \"jsonrpc\": \"2.0\""]),
        ("Content-Type and names in any case",
         b"content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH: 2\r\n\r\n{}",
         [(None, -32600)], ["tarvex-ls: a message without \"jsonrpc\": \"2.0\""]),
    ]
    for name, fault, wanted, log in cases:
        status, messages, lines = run(name, START + fault + after + END)
        check(name + ": answers", answers(messages), [(1, "result")] + wanted + [(2, -32601), (99, "result")])
        check(name + ": log", lines, log)
        check(name + ": status", status, 0)
    name = "a Content-Length past the limit, the input ending within its body"
    status, messages, lines = run(name, START + b"Content-Length: 300000000\r\n\r\n" + END)
    check(name, (status, answers(messages), lines),
          (1, [(1, "result")], ["tarvex-ls: a Content-Length past the 268435456 bytes a message may have: "
                                "its body is skipped", "tarvex-ls: the input ended within a body past the limit"]))
    name = "the input ending within a header"
    status, messages, lines = run(name, START + b"Content-Length: 5\r\n")
    check(name, (status, lines), (1, ["tarvex-ls: the input ended within a header"]))


def methods_and_order():
    did_open = notify("textDocument/didOpen", {"textDocument": {
        "uri": "file:///p.asm", "languageId": "tolvo", "version": 1, "text": " db 1\n"}})
    cases = [
        # name, input, status, answers, documents published
        ("unknown request and notification", START + request("a", "workspace/nothing") +
         notify("nothing/at/all", {}) + notify("$/cancelRequest", {"id": 1}) + END,
         0, [(1, "result"), ("a", -32601), (99, "result")], 0),
        ("a request before initialize", request(5, "shutdown") + did_open + START + END,
         0, [(5, -32002), (1, "result"), (99, "result")], 0),
        ("initialize twice", START + request(2, "initialize", {}) + END,
         0, [(1, "result"), (2, -32600), (99, "result")], 0),
        ("requests and notifications after shutdown", START + SHUTDOWN + request(3, "initialize", {}) +
         request(4, "shutdown") + did_open + EXIT, 0, [(1, "result"), (99, "result"), (3, -32600), (4, -32600)], 0),
        ("exit without shutdown", START + did_open + EXIT, 1, [(1, "result")], 1),
        ("exit before initialize", EXIT, 1, [], 0),
        ("the input ending before exit", START + SHUTDOWN, 1, [(1, "result"), (99, "result")], 0),
        ("answers from the client passed over", START + frame({"jsonrpc": "2.0", "id": 8, "result": None}) + END,
         0, [(1, "result"), (99, "result")], 0),
        ("ids of every kind", START + request(0, "x") + request(-3, "x") + request("", "x") + END,
         0, [(1, "result"), (0, -32601), (-3, -32601), ("", -32601), (99, "result")], 0),
    ]
    for name, data, wanted_status, wanted, documents in cases:
        status, messages, _ = run(name, data)
        check(name, (status, answers(messages), len(published(messages))), (wanted_status, wanted, documents))
    status, messages, _ = run("initialize's answer", START + END)
    result = messages[0]["result"] if messages else {}
    check("initialize's answer", result.get("capabilities"),
          {"positionEncoding": "utf-16", "textDocumentSync": {"openClose": True, "change": 1},
           "completionProvider": {"triggerCharacters": ["="]}, "hoverProvider": True, "definitionProvider": True,
           "referencesProvider": True, "documentSymbolProvider": True,
           "semanticTokensProvider": {"full": True, "legend": {
               "tokenTypes": ["keyword", "function", "variable", "property", "number", "string"],
               "tokenModifiers": ["declaration", "readonly"]}}})
    check("initialize's server", result.get("serverInfo", {}).get("name"), "tarvex-ls")


def documents():
    texts = [
        ("garbage.asm", "tolvo", "".join(chr(c) for c in range(1, 0x800)) * 3),
        ("nul.mic", "brevik", "\0" * 5000 + " code\n\0\0\n"),
        ("long.asm", "", "x" * 100000 + "\n" + "\u00e9" * 100000 + "\U0001d11e" * 50000),
        ("lines.asm", "tolvo", " db 1\n" * 1000000),
        ("notes.txt", "plaintext", "a\r\nb\rc"),
    ]
    data = START
    wanted = []
    for number, (name, language, text) in enumerate(texts):
        uri = "file:///w/" + name
        data += notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": language, "version": number, "text": text}})
        data += notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": number + 100},
                                                 "contentChanges": [{"text": text[::-1]}]})
        # ranges anywhere, even past the end, on a client that sends them
        data += notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": number + 200},
                                                 "contentChanges": [
                                                     {"range": {"start": {"line": 0, "character": 3},
                                                                "end": {"line": 0, "character": 1}}, "text": "\u20ac"},
                                                     {"range": {"start": {"line": 4000000, "character": 0},
                                                                "end": {"line": 4000001, "character": 99}},
                                                      "text": "\n"}]})
        data += notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        wanted += [(uri, number), (uri, number + 100), (uri, number + 200), (uri, None)]
    data += notify("textDocument/didChange", {"textDocument": {"uri": "file:///never", "version": 1},
                                             "contentChanges": [{"text": ""}]})
    data += notify("textDocument/didOpen", {"textDocument": {"uri": 5}})
    data += notify("textDocument/didChange", {"textDocument": {"uri": "file:///w/x", "version": 1},
                                             "contentChanges": [{"range": {"start": {"line": -1, "character": 0},
                                                                           "end": {"line": 0, "character": 0}},
                                                                 "text": ""}]})
    status, messages, lines = run("documents", data + END)
    sent = published(messages)
    check("documents: published", [(uri, version) for uri, version, _ in sent], wanted)
    for uri, version, diagnostics in sent:
        if version is None and diagnostics:
            failures.append("documents: %s closed with diagnostics" % uri)
        if len(diagnostics) > 1000:
            failures.append("documents: %s: %d diagnostics, past the 1000 sent" % (uri, len(diagnostics)))
        for d in diagnostics:
            r = d["range"]
            if (r["start"]["line"], r["start"]["character"]) > (r["end"]["line"], r["end"]["character"]):
                failures.append("documents: %s: a range that ends before it starts: %r" % (uri, r))
    check("documents: status", status, 0)
    check("documents: faulty notifications logged", len(lines), 3)


# ---- The editor's requests ----------------------------------------------------

# A Tolvo program with an include on the disk only, and a Brevik
# microprogram (the worked example of four statements), both open. Lines
# and characters from 0, as the protocol counts them.
FEATURE_PROGRAM = (
    "nop dm 0\n"                      # 0
    "jr dm 18h,1,1\n"                 # 1
    " include \"defs.inc\"\n"         # 2
    "x equ 2Ah ; the answer\n"        # 3
    "start: nop\n"                    # 4
    " jr start\n"                     # 5
    " ld x\n"                         # 6
    " db #0A, 0x0Ah, \"\u00e9\" start\n"  # 7
    "\n"                              # 8
    + " db " + "1," * 147 + "far" + "\n"  # 9: the core reads "f" and a label "ar"
    + "\u00e9t\u00e9 nop\n"           # 10: a label of bytes past ASCII
    " db 12x\n"                       # 11: error 7, after every label
)
FEATURE_DEFINITIONS = "ld dm 3Eh,1\nfar dm 0C3h,2\n"
# A source in Latin-1 on the disk, which the editor shows so: its names are
# those bytes to the run, and UTF-8 in the editor's text.
FEATURE_LATIN1 = b"nop dm 0\n\xe9t\xe9: nop\n db \xe9t\xe9\n"
FEATURE_MICROCODE = (
    " set inst #2A\n"                 # 0
    "fetch code reg=5 fun=#11 wr\n"   # 1
    " if flg=1 rm nadr=fetch\n"       # 2
    " else flg=0 fun=5\n"             # 3
    " code fun=\n"                    # 4
)


def feature_requests(folder):
    """(name, method, uri, params, projection, wanted): the projection
    keeps of the result what the case shows."""
    program = "file://" + folder + "/main.asm"
    micro = "file://" + folder + "/steps.mic"
    definitions = "file://" + folder + "/defs.inc"
    latin = "file://" + folder + "/latin.asm"

    def at(line, character):
        return {"position": {"line": line, "character": character}}

    def text(result):
        return result and result["contents"]["value"]

    def place(result):
        if not result:
            return result
        r = result["range"]
        return (result["uri"], r["start"]["line"], r["start"]["character"], r["end"]["character"])

    def labels(result):
        return [item["label"] for item in result]

    def details(result):
        return {item["label"]: item.get("detail") for item in result if item["kind"] != 14}

    def places(result):
        return [place(r) for r in result]

    def symbols(result):
        return [(s["name"], s["kind"], s["selectionRange"]["start"]["line"], s["detail"]) for s in result]

    def tokens(result):
        data, out, line, character = result["data"], [], 0, 0
        names = ["keyword", "function", "variable", "property", "number", "string"]
        for k in range(0, len(data), 5):
            line += data[k]
            character = data[k + 1] if data[k] else character + data[k + 1]
            out.append((line, character, data[k + 2], names[data[k + 3]], data[k + 4]))
        return out

    def same(result):
        return result

    return [
        ("hover on a mnemonic", "hover", program, at(5, 2), text,
         "jr dm 18h,1,1: opcode 18, a byte operand, relative (pcr), 2 bytes\ndefined at main.asm:2"),
        ("hover on a mnemonic of the include", "hover", program, at(6, 1), text,
         "ld dm 3Eh,1,0: opcode 3E, a byte operand, absolute, 2 bytes\ndefined at defs.inc:1"),
        ("hover on a label", "hover", program, at(5, 6), text,
         "label start = 0000 hex, 0 decimal\ndefined at main.asm:5"),
        ("hover on an equ name", "hover", program, at(6, 5), text,
         "equ x = 002A hex, 42 decimal\ndefined at main.asm:4"),
        ("hover on #0A", "hover", program, at(7, 4), text, "000A hex, 10 decimal"),
        ("hover on 0x0Ah", "hover", program, at(7, 9), text, "000A hex, 10 decimal"),
        ("hover on 12x, no number", "hover", program, at(11, 5), text, None),
        ("hover in a comment", "hover", program, at(3, 14), text, None),
        ("hover on a string", "hover", program, at(7, 17), text, None),
        ("hover behind a string", "hover", program, at(7, 21), text,
         "label start = 0000 hex, 0 decimal\ndefined at main.asm:5"),
        ("hover on a word cut by the core", "hover", program, at(9, 298), text, None),
        ("hover on a label the core cut", "hover", program, at(9, 300), text,
         "label ar = 009E hex, 158 decimal\ndefined at main.asm:10"),
        ("hover on a statement of both flags", "hover", micro, at(1, 7), text, "002A C1DE25\n402A C1DE25"),
        ("hover on a statement of one flag", "hover", micro, at(2, 2), text, "412A C0F800"),
        ("hover on a field", "hover", micro, at(1, 12), text, "reg: word bits 0-4, mask 1F\nhere: 05 hex, 5 decimal"),
        ("hover on a control", "hover", micro, at(1, 26), text,
         "wr: word bit 13, mask 01; a control, active low: named, it is 0, else 1\nhere: 00 hex, 0 decimal"),
        ("hover on fun", "hover", micro, at(3, 13), text,
         "fun: word bits 5-9, mask 1F\nhere: 05 hex, 5 decimal\nfun 5: ShiftLeft, (2x) mod 256: 0 enters bit 0, bit 7 is lost"),
        ("hover on fun's number", "hover", micro, at(3, 17), text,
         "fun 5: ShiftLeft, (2x) mod 256: 0 enters bit 0, bit 7 is lost\n0005 hex, 5 decimal"),
        ("hover on a hexadecimal number", "hover", micro, at(0, 12), text, "002A hex, 42 decimal"),
        ("hover on a Brevik label", "hover", micro, at(2, 20), text,
         "label fetch = 0000 hex, 0 decimal\ndefined at steps.mic:2"),
        ("completion of Tolvo above the dm lines", "completion", program, at(0, 0), labels,
         ["org", "ofs", "equ", "db", "dw", "ds", "dm", "include", "x", "start", "ar", "\u00e9t\u00e9"]),
        ("completion of Tolvo", "completion", program, at(8, 0), details,
         {"nop": "nop dm 00h,0,0: opcode 00, no operand, 1 byte",
          "jr": "jr dm 18h,1,1: opcode 18, a byte operand, relative (pcr), 2 bytes",
          "ld": "ld dm 3Eh,1,0: opcode 3E, a byte operand, absolute, 2 bytes",
          "far": "far dm C3h,2,0: opcode C3, a word operand, absolute, 3 bytes",
          "x": "equ 002A hex, 42 decimal", "start": "label 0000 hex, 0 decimal",
          "ar": "label 009E hex, 158 decimal", "\u00e9t\u00e9": "label 009E hex, 158 decimal"}),
        ("completion of Brevik", "completion", micro, at(2, 1), labels,
         ["set", "code", "if", "else", "equ", "inst", "adr", "flg", "reg", "fun", "rm", "wm", "rr", "wr", "ra",
          "wi", "nadr", "wl", "wh", "fetch"]),
        ("completion after fun=", "completion", micro, at(4, 10), lambda r: labels(r)[4:7],
         ["4 Decrement", "5 ShiftLeft", "6 ShiftLeftOne"]),
        ("completion after fun=3", "completion", micro, at(3, 17), lambda r: len(labels(r)), 32),
        ("definition of a label", "definition", program, at(5, 5), place, (program, 4, 0, 5)),
        ("definition of an equ name", "definition", program, at(6, 4), place, (program, 3, 0, 1)),
        ("definition of a mnemonic", "definition", program, at(5, 1), place, (program, 1, 0, 2)),
        ("definition of a mnemonic of the include", "definition", program, at(6, 2), place, (definitions, 0, 0, 2)),
        ("definition of an include", "definition", program, at(2, 12), place, (definitions, 0, 0, 0)),
        ("definition of a number", "definition", program, at(7, 5), place, None),
        ("definition of a Brevik label", "definition", micro, at(2, 18), place, (micro, 1, 0, 5)),
        ("references of a label", "references", program, at(4, 2), places,
         [(program, 5, 4, 9), (program, 7, 20, 25)]),
        ("references with the declaration", "references", program,
         dict(at(5, 5), context={"includeDeclaration": True}), places,
         [(program, 4, 0, 5), (program, 5, 4, 9), (program, 7, 20, 25)]),
        ("document symbols", "documentSymbol", program, {}, symbols,
         [("x", 14, 3, "equ 002A hex, 42 decimal"), ("start", 12, 4, "label 0000 hex, 0 decimal"),
          ("ar", 12, 9, "label 009E hex, 158 decimal"), ("\u00e9t\u00e9", 12, 10, "label 009E hex, 158 decimal"),
          ("nop", 6, 0, "nop dm 00h,0,0: opcode 00, no operand, 1 byte"),
          ("jr", 6, 1, "jr dm 18h,1,1: opcode 18, a byte operand, relative (pcr), 2 bytes")]),
        ("document symbols of Brevik", "documentSymbol", micro, {}, symbols,
         [("fetch", 12, 1, "label 0000 hex, 0 decimal")]),
        ("hover on a label of a Latin-1 source", "hover", latin, at(2, 5), text,
         "label \u00e9t\u00e9 = 0000 hex, 0 decimal\ndefined at latin.asm:2"),
        ("definition in a Latin-1 source", "definition", latin, at(2, 4), place, (latin, 1, 0, 3)),
        ("symbols of a Latin-1 source", "documentSymbol", latin, {}, lambda r: [s["name"] for s in r], ["\u00e9t\u00e9", "nop"]),
        ("semantic tokens", "semanticTokens/full", program, {},
         lambda r: [t for t in tokens(r) if t[0] in (2, 3, 7, 10, 11) or (t[0] == 9 and t[1] >= 296)],
         [(2, 1, 7, "keyword", 0), (2, 9, 10, "string", 0),
          (3, 0, 1, "variable", 3), (3, 2, 3, "keyword", 0), (3, 6, 3, "number", 0),
          (7, 1, 2, "keyword", 0), (7, 4, 1, "number", 0), (7, 5, 2, "number", 0), (7, 9, 5, "number", 0),
          (7, 16, 3, "string", 0), (7, 20, 5, "variable", 0),
          (9, 296, 1, "number", 0), (9, 299, 2, "variable", 1),
          (10, 0, 3, "variable", 1), (10, 4, 3, "function", 0), (11, 1, 2, "keyword", 0)]),
        ("semantic tokens of Brevik", "semanticTokens/full", micro, {}, tokens,
         [(0, 1, 3, "keyword", 0), (0, 5, 4, "property", 0), (0, 10, 1, "number", 0), (0, 11, 2, "number", 0),
          (1, 0, 5, "variable", 1), (1, 6, 4, "keyword", 0), (1, 11, 3, "property", 0), (1, 15, 1, "number", 0),
          (1, 17, 3, "property", 0), (1, 21, 1, "number", 0), (1, 22, 2, "number", 0), (1, 25, 2, "property", 0),
          (2, 1, 2, "keyword", 0), (2, 4, 3, "property", 0), (2, 8, 1, "number", 0), (2, 10, 2, "property", 0),
          (2, 13, 4, "property", 0), (2, 18, 5, "variable", 0),
          (3, 1, 4, "keyword", 0), (3, 6, 3, "property", 0), (3, 10, 1, "number", 0), (3, 12, 3, "property", 0),
          (3, 16, 1, "number", 0), (4, 1, 4, "keyword", 0), (4, 6, 3, "property", 0)]),
    ]


def editor_features():
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        with open(os.path.join(folder, "defs.inc"), "w") as f:
            f.write(FEATURE_DEFINITIONS)
        with open(os.path.join(folder, "latin.asm"), "wb") as f:
            f.write(FEATURE_LATIN1)
        data = START
        for name, language, text in [("main.asm", "tolvo", FEATURE_PROGRAM), ("steps.mic", "brevik", FEATURE_MICROCODE),
                                     ("latin.asm", "tolvo", FEATURE_LATIN1.decode("latin-1"))]:
            data += notify("textDocument/didOpen", {"textDocument": {
                "uri": "file://" + folder + "/" + name, "languageId": language, "version": 1, "text": text}})
        cases = feature_requests(folder)
        for number, (_, method, uri, params, _, _) in enumerate(cases):
            data += request(1000 + number, "textDocument/" + method, dict(params, textDocument={"uri": uri}))
        status, messages, _ = run("editor features", data + END, cwd=folder)
        results = {m["id"]: m.get("result", m.get("error")) for m in messages if "id" in m}
        for number, (name, _, _, _, projection, wanted) in enumerate(cases):
            got = results.get(1000 + number, "no answer")
            try:
                got = projection(got)
            except (TypeError, KeyError) as fault:
                got = "%r: %r" % (fault, got)
            check("editor features: " + name, got, wanted)
        check("editor features: status", status, 0)


def features_on_any_document():
    """Every request on documents of any content, at any position, is
    answered with a result (null or empty where nothing stands there)."""
    texts = [
        ("garbage.asm", "tolvo", "".join(chr(c) for c in range(1, 0x800)) * 3),
        ("nul.mic", "brevik", "\0" * 5000 + " code fun=\0\n\0\0\n"),
        ("long.asm", "tolvo", " db " + "x" * 100000 + "\n" + "\u00e9" * 100000 + "\U0001d11e" * 50000),
        ("long.mic", "brevik", ("a" * 299 + " code\n") * 100 + "fun=" * 25000),
        ("lines.asm", "tolvo", "l: db l\n" * 200000),
        ("notes.txt", "plaintext", "a\r\nb\rc"),
    ]
    positions = [(0, 0), (0, 3), (1, 5), (1, 150000), (0, -1), (-1, 0), (10 ** 12, 0), (0, 2 ** 40), (3, 1)]
    methods = ["hover", "definition", "completion", "references"]
    data = START
    wanted = []
    number = 2000
    for name, language, text in texts:
        uri = "file:///w/" + name
        data += notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": language, "version": 1, "text": text}})
        for method in methods:
            for line, character in positions:
                data += request(number, "textDocument/" + method, {
                    "textDocument": {"uri": uri}, "position": {"line": line, "character": character},
                    "context": {"includeDeclaration": True}})
                wanted.append((number, "result"))
                number += 1
        for method in ["documentSymbol", "semanticTokens/full"]:
            data += request(number, "textDocument/" + method, {"textDocument": {"uri": uri}})
            wanted.append((number, "result"))
            number += 1
    status, messages, _ = run("features on any document", data + END)
    check("features on any document", (status, answers(messages)[1:-1]), (0, wanted))

def unkind_sessions():
    """Sessions an unkind editor or user makes: includes that never end
    (two open documents that include each other, one that includes itself,
    /dev/zero), document URIs with a NUL, and two servers at once in one
    folder, which take no lock and write no file there."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        root = "file://" + folder
        start = request(1, "initialize", {"processId": None, "rootUri": root, "capabilities": {}}) + INITIALIZED
        documents = [
            ("x.asm", ' include "y.asm"\n nop\n'),    # x and y, open, include each other
            ("y.asm", ' include "x.asm"\n'),
            ("self.asm", ' include "self.asm"\n'),
            ("zero.asm", ' include "/dev/zero"\n'),
            ("%00nul.asm", " nop\n"),                  # their own text, not that of the root folder
            ("raw\0nul.asm", " nop\n"),
        ]
        data = start
        for name, text in documents:
            data += notify("textDocument/didOpen", {"textDocument": {
                "uri": root + "/" + name, "languageId": "tolvo", "version": 1, "text": text}})
        status, messages, _ = run("unkind sessions", data + END, cwd=folder)
        last = {}
        for uri, _, diagnostics in published(messages):
            last[uri[len(root) + 1:]] = [(d.get("code"), d["message"].split("\n")[0][:40], d["range"]["start"]["line"],
                                          d["range"]["start"]["character"]) for d in diagnostics]
        nesting = [("12", "Too deep include nesting, (depth < 10)", 0, 1)]
        not_defined = [("7", "Syntax Error: 'nop' is not an instructio", 0, 1)]
        check("unkind sessions: diagnostics", last, {
            "x.asm": nesting, "y.asm": nesting, "self.asm": nesting,
            "zero.asm": [(None, "Read error: /dev/zero: not a regular fil", 0, 0)],
            "%00nul.asm": not_defined, "raw\0nul.asm": not_defined})
        check("unkind sessions: status", status, 0)

        # Two servers at once on the same documents: each answers in full,
        # and the folder holds what it held.
        before = sorted(os.listdir(folder))
        session = data + request(2, "textDocument/documentSymbol", {"textDocument": {"uri": root + "/x.asm"}}) + END
        servers = [subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    cwd=folder) for _ in range(2)]
        outputs = [None, None]

        def talk(number):
            try:
                outputs[number] = servers[number].communicate(session, timeout=TIMEOUT)[0]
            except subprocess.TimeoutExpired:
                servers[number].kill()
                outputs[number] = b""
        talkers = [threading.Thread(target=talk, args=(n,)) for n in range(2)]
        for t in talkers:
            t.start()
        for t in talkers:
            t.join()
        for number, out in enumerate(outputs):
            check("two servers at once: server %d" % number,
                  (servers[number].returncode, answers(parse_output(out)), len(published(parse_output(out)))),
                  (0, [(1, "result"), (2, "result"), (99, "result")], len(published(messages))))
        check("two servers at once: the folder", sorted(os.listdir(folder)), before)


def many_include_folders():
    """An include found nowhere among 20,000 include folders: each is tried
    once, in order, then beside the program (how fast a long search is, is
    a benchmark's to say, not this test's)."""
    folders = ["i%d" % n for n in range(20000)]
    data = (request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": {},
                                      "initializationOptions": {"includeFolders": folders}}) + INITIALIZED +
            notify("textDocument/didOpen", {"textDocument": {
                "uri": "file:///w/m.asm", "languageId": "tolvo", "version": 1, "text": ' include "nope.inc"\n'}}))
    status, messages, _ = run("many include folders", data + END)
    lines = [d["message"].split("\n") for _, _, diagnostics in published(messages) for d in diagnostics]
    looked = "looked for nope.inc as nope.inc, " + "".join(f + "/nope.inc, " for f in folders)[:-2] + \
             " and /w/nope.inc"  # last, beside the program
    check("many include folders", (status, [line[:1] + [looked in line] for line in lines]),
          (0, [["Open error: nope.inc", True]]))


def one_message_at_a_time():
    """Each answer comes while the input is still open, whatever pieces the
    input comes in: the server reads exactly, and writes each message when
    it is made."""
    server = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    got = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        for number, piece_size in enumerate([1, 3, 1000]):
            data = INITIALIZE if number == 0 else request(number + 1, "x")
            for at in range(0, len(data), piece_size):
                server.stdin.write(data[at:at + piece_size])
                server.stdin.flush()
            wanted = number + 1
            while time.monotonic() < deadline:
                try:
                    if len(parse_output(got)) >= wanted:
                        break
                except ValueError:
                    pass  # a message half read
                ready, _, _ = select.select([server.stdout], [], [], 1)
                if ready:
                    got += os.read(server.stdout.fileno(), 65536)
            else:
                failures.append("one message at a time: no answer to message %d while the input is open" % wanted)
                return
        server.stdin.write(END)
        server.stdin.close()
        got += server.stdout.read()
        check("one message at a time", (server.wait(timeout=TIMEOUT), answers(parse_output(got))),
              (0, [(1, "result"), (2, -32601), (3, -32601), (99, "result")]))
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def non_blocking_pipes():
    """Pipes an editor made non-blocking on the server's side: the server
    waits on them rather than taking a pipe not ready for a failed one."""
    server_in, to_server = os.pipe()
    from_server, server_out = os.pipe()
    for descriptor in (server_in, server_out):
        os.set_blocking(descriptor, False)
    server = subprocess.Popen([SERVER], stdin=server_in, stdout=server_out, stderr=subprocess.DEVNULL)
    os.close(server_in)
    os.close(server_out)
    document = notify("textDocument/didOpen", {"textDocument": {
        "uri": "file:///w/big.asm", "languageId": "tolvo", "version": 1, "text": "x" * 3000000}})

    def feed():
        try:
            with os.fdopen(to_server, "wb") as pipe:
                time.sleep(0.2)  # the server finds its input empty first
                pipe.write(START)
                pipe.flush()
                time.sleep(0.2)
                pipe.write(document + request(2, "x") * 20000 + END)
        except BrokenPipeError:
            pass  # the server ended early: the check below says so

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    time.sleep(0.6)  # its output full before it is read
    got = b""
    deadline = time.monotonic() + TIMEOUT
    with os.fdopen(from_server, "rb", buffering=0) as pipe:
        while time.monotonic() < deadline:
            if select.select([pipe], [], [], 1)[0]:
                chunk = pipe.read(65536)
                if not chunk:
                    break
                got += chunk
        else:
            failures.append("non-blocking pipes: no end within %d seconds" % TIMEOUT)
            server.kill()
    check("non-blocking pipes", (server.wait(timeout=TIMEOUT), len(answers(parse_output(got)))), (0, 20002))


framing_faults()
methods_and_order()
documents()
editor_features()
features_on_any_document()
unkind_sessions()
many_include_folders()
one_message_at_a_time()
non_blocking_pipes()
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
