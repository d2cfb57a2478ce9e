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
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import markdown_check  # noqa: E402  the generator and the renderer's flags
import shadow_agreement  # noqa: E402  the corpora and the report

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


def main():
    return shadow_agreement.run(__doc__, lambda name, data, found: compare(data, found), ["--reader=pandoc"], jobs=6)


if __name__ == "__main__":
    sys.exit(main())
