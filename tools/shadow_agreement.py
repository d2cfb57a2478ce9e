#!/usr/bin/env python3
"""How far the CommonMark reader agrees with cmark-gfm itself.

    shadow_agreement.py SHADOW [-n N] [--corpus M] [--seed S] [--examples K] [DIR...]

SHADOW is the markdown-shadow program.  The corpora are every DIR/*.md
(by default the table tests/markdown, tests/markdown-real and
/work/shared/md-real) and N documents of tests/markdown_check.py's
generator (2000 by default; 0 for none), and M documents drawn at random
from tools/markdown_corpus.py's corpus, of splices and mutations (none by
default).  For each document, what the
reader finds is held against what cmark-gfm renders, with the flags the
rendering check uses:

  - the notes listed, in order: the definition that counts for each label
    the reader takes references to, in the order of their first reference;
  - how many references each note has (its back links, which count the
    references that the HTML does not show, as in an image's alt text);
  - the text of each note against the reader's byte range of its
    definition rendered on its own;
  - occurrences the reader cannot class.

A document agrees when none of these differ.  Prints, per corpus, the
documents that agree, and each kind of disagreement with its count and
examples.
"""
import argparse
import html
import json
import os
import random
import re
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import markdown_check  # noqa: E402  the generator and the renderer's flags

CMARK = markdown_check.CMARK
HREF_SAFE = set(b"!#$%()*+,-./:;=?@_~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")


def escape_href(label):
    """cmark-gfm's escaping of a label in the ids of its notes."""
    out = []
    for b in label.encode():
        if b in HREF_SAFE:
            out.append(chr(b))
        elif b == ord("&"):
            out.append("&amp;")
        elif b == ord("'"):
            out.append("&#x27;")
        else:
            out.append("%%%02X" % b)
    return "".join(out)


def cmark(data):
    return subprocess.run(CMARK, input=data, capture_output=True, check=True).stdout.decode(errors="replace")


NOTE = re.compile(r'<li id="fn-([^"]*)">\n(.*?)</li>\n(?=<li id="fn-|</ol>\n</section>)', re.S)
BACKREF = re.compile(r'<a href="#fnref-[^"]*" class="footnote-backref"[^>]*>.*?</a>', re.S)
REF = re.compile(r'<sup class="footnote-ref"><a href="#fn-[^"]*"[^>]*>[^<]*</a></sup>')


def notes(rendered):
    """(id, back links, text) of each note cmark-gfm lists, in order."""
    section = rendered.split('<section class="footnotes" data-footnotes>', 1)
    if len(section) < 2:
        return []
    return [(m.group(1), len(BACKREF.findall(m.group(2))), m.group(2)) for m in NOTE.finditer(section[1])]


def normalized(note_html):
    """A note's text: no back links, every reference and literal label
    alike, no tags, blanks collapsed."""
    t = BACKREF.sub("", note_html)
    t = REF.sub("[^]", t)
    t = re.sub(r"<[^>]+>", " ", t)
    t = html.unescape(t)
    t = re.sub(r"\[\^[^\]]*\]", "[^]", t)
    return re.sub(r"\s+", " ", t).strip()


def strip_columns(line, n):
    """`line` without its first `n` columns of blanks, its leading tabs
    first turned into the blanks they stand for."""
    rest = line.lstrip(b" \t")
    indent = line[:len(line) - len(rest)].expandtabs(4)
    return indent[min(n, len(indent)):] + rest


def alone(data, d, link_definitions):
    """The bytes of definition `d` as a document of their own: a reference
    to it first, the document's link reference definitions after it.  The
    indent of a list item that holds it comes off each line, but for the 3
    columns a definition may have of its own."""
    body = data[d["start"]:d["end"]]
    prefix = data[d["start"]:d["at"]]
    indent = prefix[:len(prefix) - len(prefix.lstrip(b" \t"))]
    cols = len(indent.expandtabs(4))
    if prefix == indent:
        cols -= 3
    if cols > 0:
        body = b"".join(strip_columns(line, cols) for line in body.splitlines(True))
    links = b"\n".join(data[s:e] for s, e in link_definitions)
    ref = b"[^" + d["label"].encode() + b"]"
    return ref + b"\n\n" + body + b"\n\n" + links + b"\n"


def expected_notes(found):
    """The notes cmark-gfm should list: (definition, references), in the
    order of first reference."""
    counting = {d["key"]: d for d in found["definitions"] if d["counts"]}
    order, refs = [], Counter()
    for o in found["occurrences"]:
        if o["seen"] != "reference":
            continue
        if o["key"] not in counting:
            return None, "reference to no definition"
        if o["key"] not in refs:
            order.append(counting[o["key"]])
        refs[o["key"]] += 1
    return [(d, refs[d["key"]]) for d in order], None


def compare(name, data, found):
    """The kinds of disagreement for one document, each with a detail."""
    problems = []
    rendered = cmark(data)
    listed = notes(rendered)
    unknown = [o for o in found["occurrences"] if o["seen"] == "unknown"]
    if unknown:
        problems.append(("occurrence the reader cannot class", data[unknown[0]["at"]:unknown[0]["end"]]))
    expected, problem = expected_notes(found)
    if problem:
        return problems + [(problem, "")]
    ids = [i for i, _, _ in listed]
    want = [escape_href(d["label"]) for d, _ in expected]
    if ids != want:
        missing = [i for i in want if i not in ids]
        extra = [i for i in ids if i not in want]
        kind = ("note listed that the reader does not reference" if extra and not missing else
                "note the reader references that is not listed" if missing and not extra else
                "notes in another order" if not missing else "notes listed differ")
        return problems + [(kind, "cmark-gfm %s, reader %s" % (ids, want))]
    for (d, count), (note_id, backrefs, note_html) in zip(expected, listed):
        if backrefs != count:
            problems.append(("references to a note counted otherwise",
                             "[^%s]: cmark-gfm %d, reader %d" % (d["label"], backrefs, count)))
        own = dict((i, h) for i, _, h in notes(cmark(alone(data, d, found["link_definitions"]))))
        if normalized(own.get(note_id, "")) != normalized(note_html):
            # Inside a quote or a list item, the range's lines keep marks
            # and indents that may mean otherwise on their own.
            in_containers = data[d["start"]:d["at"]].strip(b" \t") != b""
            kind = ("range inside containers renders otherwise on its own" if in_containers else
                    "definition's range renders another text")
            problems.append((kind,
                             "[^%s]: cmark-gfm %r, range %r" % (d["label"], normalized(note_html)[:120],
                                                                data[d["start"]:d["end"]][:160])))
    return problems


def read_all(shadow, docs, reader=()):
    """The reader's findings for each document; `reader` picks the reader
    by markdown-shadow's options."""
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, (_, data) in enumerate(docs):
            path = os.path.join(tmp, "%d.md" % i)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        found = []
        for start in range(0, len(paths), 400):
            out = subprocess.run([shadow] + list(reader) + paths[start:start + 400], capture_output=True,
                                 check=True).stdout
            found.extend(json.loads(line) for line in out.decode().splitlines())
        return found


def corpus(shadow, title, docs, examples, jobs, check=None, reader=()):
    """Agreement over one corpus, printed; `check(name, data, found)` gives a
    document's disagreements, compare() by default."""
    check = check or compare
    found = read_all(shadow, docs, reader)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda j: check(j[0][0], j[0][1], j[1]), zip(docs, found)))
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


def corpus_sample(count, seed):
    """`count` documents of the corpus that corpus-check compares over."""
    import markdown_corpus
    markdown_corpus.SOURCES.update(markdown_corpus.load_sources())
    entries = markdown_corpus.plan(markdown_corpus.SOURCES)
    picked = random.Random(seed).sample(range(len(entries)), min(count, len(entries)))
    return [("corpus document %d" % i, markdown_corpus.make(entries[i])[0]) for i in sorted(picked)]


def run(description, check=None, reader=(), jobs=4):
    """The command line of an agreement check: every corpus, and the total."""
    ap = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("shadow")
    ap.add_argument("dirs", nargs="*")
    ap.add_argument("-n", type=int, default=2000, help="generated documents")
    ap.add_argument("--corpus", type=int, default=0, help="documents of the corpus of corpus-check")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--examples", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=jobs)
    args = ap.parse_intermixed_args()
    root = os.path.join(HERE, "..")
    dirs = args.dirs or [os.path.join(root, "tests", "markdown"), os.path.join(root, "tests", "markdown-real"),
                         "/work/shared/md-real"]
    corpora = [(os.path.relpath(d, root) if d.startswith(root) else d, markdown_check.documents(d)) for d in dirs]
    if args.n:
        gen = markdown_check.Generator(args.seed)
        corpora.append(("generated (seed %d)" % args.seed, [("generated %d" % i, gen.document()) for i in range(args.n)]))
    if args.corpus:
        corpora.append(("corpus-check's corpus (seed %d)" % args.seed, corpus_sample(args.corpus, args.seed)))
    total = [0, 0]
    for title, docs in corpora:
        a, n = corpus(args.shadow, title, docs, args.examples, args.jobs, check, reader)
        total[0] += a
        total[1] += n
    print("all: %d of %d documents agree" % tuple(total))
    return 0


def main():
    return run(__doc__)


if __name__ == "__main__":
    sys.exit(main())
