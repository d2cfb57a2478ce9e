#!/usr/bin/env python3
"""How long the language server takes from a change to its diagnostics.

lsp_latency.py PROGRAM DOCUMENT LANGUAGE [ROUNDS]: opens DOCUMENT in
`PROGRAM --lsp` as LANGUAGE ("plaintext" or "markdown"), then sends ROUNDS
changes, one at a time, and prints the median and the slowest time in
milliseconds from writing a change to reading the diagnostics it brings.
"""
import json
import statistics
import subprocess
import sys
import time


def send(server, message):
    body = json.dumps(message).encode()
    server.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    server.stdin.flush()


def receive(server):
    length = None
    while True:
        line = server.stdout.readline()
        if not line:
            raise SystemExit("lsp_latency: the server ended")
        if line in (b"\r\n", b"\n"):
            break
        name, _, value = line.decode().partition(":")
        if name.lower() == "content-length":
            length = int(value)
    return json.loads(server.stdout.read(length))


def wait_for_diagnostics(server, uri):
    while True:
        m = receive(server)
        if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
            return m


def main():
    program, path, language = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    text = open(path, encoding="utf-8", errors="surrogateescape").read()
    uri = "file:///bench-document"
    server = subprocess.Popen([program, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    send(server, {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    receive(server)
    send(server, {"jsonrpc": "2.0", "method": "textDocument/didOpen",
                  "params": {"textDocument": {"uri": uri, "languageId": language, "version": 1, "text": text}}})
    wait_for_diagnostics(server, uri)
    times = []
    start_of_text = {"line": 0, "character": 0}
    for i in range(rounds):
        # A citation typed at the start and taken away again, sent as
        # editors send it to a server that syncs by range.
        if i % 2 == 0:
            edit = {"range": {"start": start_of_text, "end": start_of_text}, "text": "[1] "}
        else:
            edit = {"range": {"start": start_of_text, "end": {"line": 0, "character": 4}}, "text": ""}
        change = {"jsonrpc": "2.0", "method": "textDocument/didChange",
                  "params": {"textDocument": {"uri": uri, "version": i + 2}, "contentChanges": [edit]}}
        start = time.perf_counter()
        send(server, change)
        wait_for_diagnostics(server, uri)
        times.append((time.perf_counter() - start) * 1000)
    send(server, {"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    receive(server)
    send(server, {"jsonrpc": "2.0", "method": "exit"})
    server.wait()
    print("%.1f %.1f" % (statistics.median(times), max(times)))


if __name__ == "__main__":
    main()
