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


def run(name, data):
    """Runs a session of data; answers (status, messages, log lines)."""
    try:
        done = subprocess.run([SERVER], input=data, capture_output=True, timeout=TIMEOUT)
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
          {"positionEncoding": "utf-16", "textDocumentSync": {"openClose": True, "change": 1}})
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
one_message_at_a_time()
non_blocking_pipes()
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
