#!/usr/bin/env python3
"""How far the pandoc reader agrees with pandoc itself.

    pandoc_agreement.py SHADOW [-n N] [--corpus M] [--seed S] [--examples K] [DIR...]

SHADOW is the markdown-shadow program, run with --reader=pandoc.  The
corpora are every DIR/*.md (by default tests/markdown, tests/markdown-real
and /work/shared/md-real) and N documents of tests/markdown_check.py's
generator (2000 by default), and M documents drawn at random from
tools/markdown_corpus.py's corpus (none by default).  Each document goes through pandoc with the
rendering check's reader options, to its AST (-t json), where every note
is a Note element at the place of its reference.  Held against the
reader's findings:

  - how many notes pandoc makes (each reference makes one, and so does
    each inline note);
  - each note's content against the reader's byte range of the definition
    it shows, read by pandoc on its own;
  - occurrences the reader cannot class.

Prints, per corpus, the documents that agree, and each kind of
disagreement with its count and examples.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import markdown_check  # noqa: E402  the generator and the renderer's flags

# The rendering check's reader, to pandoc's AST instead of HTML.
PANDOC = markdown_check.PANDOC[:markdown_check.PANDOC.index("-t")] + ["-t", "json"]
LINK_KEY = re.compile(rb"^ {0,3}\[[^\]^][^\]]*\]:[ \t].*$", re.M)


def ast(data):
    r = subprocess.run(PANDOC, input=data, capture_output=True)
    if r.returncode != 0:
        return None
    return json.loads(r.stdout)


def without_note_numbers(node):
    """A note's content without what depends on where it stands: the
    number pandoc gives a citation's note, and its hash."""
    if isinstance(node, dict):
        return {k: without_note_numbers(v) for k, v in node.items() if k not in ("citationNoteNum", "citationHash")}
    if isinstance(node, list):
        return [without_note_numbers(v) for v in node]
    return node


def notes_of(node, out):
    """Every Note element, in document order, not looking inside notes."""
    if isinstance(node, dict):
        if node.get("t") == "Note":
            out.append(without_note_numbers(node["c"]))
            return out
        for v in node.values():
            notes_of(v, out)
    elif isinstance(node, list):
        for v in node:
            notes_of(v, out)
    return out


def document_notes(tree):
    out = []
    notes_of(tree.get("meta", {}), out)
    notes_of(tree.get("blocks", []), out)
    return out


def alone(data, d, definitions):
    """The definition's bytes as a document of their own: a reference to
    it first, the document's link keys after it (those outside every
    definition, where they are keys and not a note's text).  Container marks before
    the marker come off each line as far as they reach."""
    prefix = data[d["start"]:d["at"]]
    body = data[d["at"]:d["end"]]
    if prefix.strip(b" \t"):
        lines = body.split(b"\n")
        strip = len(prefix)
        body = b"\n".join([lines[0]] + [ln[strip:] if ln[:strip].strip(b" \t>") == b"" else ln for ln in lines[1:]])
    links = b"\n".join(m.group(0) for m in LINK_KEY.finditer(data)
                        if not any(e["start"] <= m.start() < e["end"] for e in definitions))
    return b"x[^" + d["label"].encode() + b"]\n\n" + body + b"\n\n" + links + b"\n"


def compare(data, found):
    problems = []
    unknown = [o for o in found["occurrences"] if o["seen"] == "unknown"]
    if unknown:
        problems.append(("occurrence the reader cannot class", data[unknown[0]["at"]:unknown[0]["end"]]))
    tree = ast(data)
    if tree is None:
        return problems + [("pandoc fails on it", "")]
    shown = document_notes(tree)
    # The AST holds the metadata before the body.
    expected = [n["definition"] for n in sorted(found["notes"], key=lambda n: not n["metadata"])]
    if len(shown) != len(expected):
        kind = "pandoc makes more notes" if len(shown) > len(expected) else "pandoc makes fewer notes"
        return problems + [(kind, "pandoc %d, reader %d" % (len(shown), len(expected)))]
    cache = {}
    for content, which in zip(shown, expected):
        if which is None:
            continue
        d = found["definitions"][which]
        if which not in cache:
            own = ast(alone(data, d, found["definitions"]))
            own_notes = document_notes(own) if own else []
            cache[which] = own_notes[0] if own_notes else None
        if cache[which] != content:
            nested = data[d["start"]:d["at"]].strip(b" \t") != b""
            kind = ("range inside containers reads otherwise on its own" if nested else
                    "definition's range reads as another note")
            problems.append((kind, "[^%s]: range %r" % (d["label"], data[d["start"]:d["end"]][:160])))
    return problems


def read_all(shadow, docs):
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, (_, data) in enumerate(docs):
            path = os.path.join(tmp, "%d.md" % i)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        found = []
        for start in range(0, len(paths), 400):
            out = subprocess.run([shadow, "--reader=pandoc"] + paths[start:start + 400], capture_output=True,
                                 check=True).stdout
            found.extend(json.loads(line) for line in out.decode().splitlines())
        return found


def corpus(shadow, title, docs, examples, jobs):
    found = read_all(shadow, docs)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda j: compare(j[0][1], j[1]), zip(docs, found)))
    kinds = Counter()
    shown = defaultdict(list)
    agree = 0
    for (name, _), problems in zip(docs, results):
        agree += not problems
        for kind in set(k for k, _ in problems):
            kinds[kind] += 1
        for kind, detail in problems:
            if len(shown[kind]) < examples and name not in (n for n, _ in shown[kind]):
                shown[kind].append((name, detail))
    print("%s: %d of %d documents agree" % (title, agree, len(docs)))
    for kind, n in kinds.most_common():
        print("  %5d  %s" % (n, kind))
        for name, detail in shown[kind]:
            print("           %s: %s" % (name, str(detail)[:300]))
    return agree, len(docs)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("shadow")
    ap.add_argument("dirs", nargs="*")
    ap.add_argument("-n", type=int, default=2000, help="generated documents")
    ap.add_argument("--corpus", type=int, default=0, help="documents of the corpus of corpus-check")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--examples", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=6)
    args = ap.parse_intermixed_args()
    root = os.path.join(HERE, "..")
    dirs = args.dirs or [os.path.join(root, "tests", "markdown"), os.path.join(root, "tests", "markdown-real"),
                         "/work/shared/md-real"]
    total = [0, 0]
    for d in dirs:
        docs = markdown_check.documents(d)
        a, n = corpus(args.shadow, os.path.relpath(d, root) if d.startswith(root) else d, docs, args.examples,
                      args.jobs)
        total[0] += a
        total[1] += n
    if args.n:
        gen = markdown_check.Generator(args.seed)
        docs = [("generated %d" % i, gen.document()) for i in range(args.n)]
        a, n = corpus(args.shadow, "generated (seed %d)" % args.seed, docs, args.examples, args.jobs)
        total[0] += a
        total[1] += n
    if args.corpus:
        sys.path.insert(0, HERE)
        import shadow_agreement
        docs = shadow_agreement.corpus_sample(args.corpus, args.seed)
        a, n = corpus(args.shadow, "corpus-check's corpus (seed %d)" % args.seed, docs, args.examples, args.jobs)
        total[0] += a
        total[1] += n
    print("all: %d of %d documents agree" % tuple(total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
