#!/usr/bin/env python3
"""A large corpus of Markdown documents for comparing two builds of the
Markdown mode, the same bytes on every run.

    markdown_corpus.py DIR [JOBS]    writes the documents into DIR, and
                                     DIR.tsv naming where each came from

The documents: the table (tests/markdown), the real documents
(tests/markdown-real, and ../shared/md-real beside the repository when it
is there, without the copies of ones already read), documents of the
suite's generator, splices of two documents and mutated documents.  The
real and table documents take most of the splices and mutations: their
shapes are the ones people write, and the generator's are already in the
corpus as they come.

Each document is made from a seed of its own, so that the corpus does not
depend on how many processes make it, and it comes in a shuffled but fixed
order, so that documents of every kind follow one another: state that one
document leaves behind meets every kind of next document.
"""
import hashlib
import io
import os
import random
import sys
import tarfile
from multiprocessing import Pool

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from markdown_check import Generator  # noqa: E402

GENERATED = 50000
SPLICES = 25000
MUTATIONS = 25000
# The longest run of lines taken from a document: real documents run to
# thousands of lines, and a corpus of whole ones would take minutes.
PIECE_LINES = 80
# What a run of lines is put into.
CONTAINERS = ["> ", "- ", "1. ", "* ", "> > ", "> - ", "- > ", "1. > ", "- - ", "> 1. ", "2) "]

# Filled in before the workers fork, so that they share it.
SOURCES = {}


def read_dir(directory, suffix=".md"):
    docs = []
    if os.path.isdir(directory):
        for name in sorted(os.listdir(directory)):
            if name.endswith(suffix):
                with open(os.path.join(directory, name), "rb") as f:
                    docs.append((name, f.read()))
    return docs


def load_sources():
    """{"table"|"real": [(name, bytes)]}, the real documents without
    duplicates of content."""
    table = [("table/" + n, d) for n, d in read_dir(os.path.join(ROOT, "tests", "markdown"))]
    real, seen = [], set()
    for prefix, directory in (("real/", os.path.join(ROOT, "tests", "markdown-real")),
                              ("shared/", os.path.join(os.path.dirname(ROOT), "shared", "md-real"))):
        for name, data in read_dir(directory):
            digest = hashlib.sha256(data).digest()
            if digest not in seen:
                seen.add(digest)
                real.append((prefix + name, data))
    return {"table": table, "real": real}


def key(sources):
    """What the corpus is made from: this file, the generator's and every
    input document."""
    h = hashlib.sha256()
    for path in (os.path.abspath(__file__), os.path.join(ROOT, "tests", "markdown_check.py")):
        with open(path, "rb") as f:
            h.update(f.read())
    for kind in sorted(sources):
        for name, data in sources[kind]:
            h.update(b"%s\0%d\0" % (name.encode(), len(data)))
            h.update(data)
    return h.hexdigest()[:20]


def lines_of(data):
    """The lines with their newlines; the bytes join back to `data`."""
    lines = data.split(b"\n")
    out = [l + b"\n" for l in lines[:-1]]
    if lines[-1]:
        out.append(lines[-1])
    return out


def piece(r, lines, where):
    """(lines, what they are) from `where` of a document: its "head", its
    "tail" or a "window" of it."""
    n = len(lines)
    if n == 0:
        return [], "nothing"
    k = r.randint(1, min(n, PIECE_LINES))
    if where == "head":
        return lines[:k], "first %d lines" % k
    if where == "tail":
        return lines[n - k:], "last %d lines" % k
    i = r.randint(0, n - k)
    return lines[i:i + k], "lines %d-%d" % (i + 1, i + k)


def source(r):
    """(name, bytes) of a document to cut up: mostly a real or table one."""
    k = r.random()
    if k < 0.45:
        return r.choice(SOURCES["real"])
    if k < 0.75:
        return r.choice(SOURCES["table"])
    seed = r.randint(3000000, 3999999)
    return "generated/%d" % seed, Generator(seed).document()


def splice(r):
    """The start of one document joined to the end of another (or of
    itself, which makes a short document with its definitions)."""
    a_name, a = source(r)
    b_name, b = (a_name, a) if r.random() < 0.2 else source(r)
    front, front_what = piece(r, lines_of(a), "head" if r.random() < 0.5 else "window")
    back, back_what = piece(r, lines_of(b), "tail" if r.random() < 0.6 else "window")
    if front and not front[-1].endswith(b"\n"):
        front[-1] += b"\n"
    glue = [b"\n"] if r.random() < 0.3 else []
    return b"".join(front + glue + back), "%s of %s + %s%s of %s" % (
        front_what, a_name, "blank line + " if glue else "", back_what, b_name)


def run_of(r, lines, longest):
    i = r.randrange(len(lines))
    return i, min(len(lines), i + r.randint(1, longest))


def mutate_lines(r, lines):
    """One change to the lines, in place; says what it did."""
    if not lines:
        lines.append(b"\n")
        return "a line added"
    k = r.randint(0, 8)
    if k == 0:
        i, j = run_of(r, lines, 3)
        del lines[i:j]
        return "dropped lines %d-%d" % (i + 1, j)
    if k == 1:
        i, j = run_of(r, lines, 3)
        copy = lines[i:j]
        if not copy[-1].endswith(b"\n"):
            copy[-1] += b"\n"
        lines[i:i] = copy
        return "repeated lines %d-%d" % (i + 1, j)
    if k == 2:
        i = r.randrange(len(lines))
        if r.random() < 0.7:
            j = i + 1 if i + 1 < len(lines) else max(0, i - 1)
        else:
            j = r.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
        return "swapped lines %d and %d" % (i + 1, j + 1)
    if k in (3, 4):
        i, j = run_of(r, lines, 8)
        indent = r.choice([b" ", b"  ", b"   ", b"    ", b"\t"])
        lines[i:j] = [indent + l for l in lines[i:j]]
        return "indented lines %d-%d by %r" % (i + 1, j, indent.decode())
    i, j = run_of(r, lines, 10)
    prefix = r.choice(CONTAINERS)
    if k in (5, 6):
        lines[i:j] = [prefix.encode() + l for l in lines[i:j]]
        return "prefixed lines %d-%d with %r" % (i + 1, j, prefix)
    # A list item whose later lines are its continuation: quote markers
    # go on every line, list markers only on the first, and the other
    # lines are indented by their width instead.
    first = prefix.encode()
    rest = "".join("> " if part == ">" else " " * (len(part) + 1) for part in prefix.split()).encode()
    if k == 8:
        # Only the continuation, after an item of its own above it.
        lines[i:j] = [rest + l if l != b"\n" else l for l in lines[i:j]]
        lines.insert(i, first + b"item\n")
        return "an item %r before lines %d-%d, indented as its continuation" % (prefix, i + 1, j)
    lines[i:j] = [first + lines[i]] + [rest + l if l != b"\n" else l for l in lines[i + 1:j]]
    return "made lines %d-%d a list item %r with its continuation" % (i + 1, j, prefix)


def mutation(r, seed):
    """A document (or a piece of a real one, or a splice) with a few lines
    dropped, repeated, swapped, indented or put into containers, and now
    and then bytes put in or taken out as the suite's generator does."""
    if r.random() < 0.2:
        data, what = splice(r)
        what = "(%s)" % what
    else:
        name, data = source(r)
        lines = lines_of(data)
        if len(lines) > PIECE_LINES:
            lines, part = piece(r, lines, r.choice(["head", "tail", "window", "window"]))
            what = "%s of %s" % (part, name)
        else:
            what = name
        data = b"".join(lines)
    lines = lines_of(data)
    done = []
    for _ in range(r.randint(1, 4)):
        done.append(mutate_lines(r, lines))
        # A last line without its newline that moved up gets one.
        lines[:-1] = [l if l.endswith(b"\n") else l + b"\n" for l in lines[:-1]]
    data = b"".join(lines)
    if r.random() < 0.15:
        data = Generator(seed).mutated(data)
        done.append("bytes changed")
    return data, "%s: %s" % (what, "; ".join(done))


def plan(sources):
    """The documents in their order: (kind, argument)."""
    entries = [("original", i) for i in range(len(sources["table"]) + len(sources["real"]))]
    entries += [("generated", 1000000 + i) for i in range(GENERATED)]
    entries += [("splice", 5000000 + i) for i in range(SPLICES)]
    entries += [("mutation", 7000000 + i) for i in range(MUTATIONS)]
    random.Random(20240611).shuffle(entries)
    return entries


def make(entry):
    """(bytes, where it came from) of one entry of the plan."""
    kind, arg = entry
    if kind == "original":
        originals = SOURCES["table"] + SOURCES["real"]
        return originals[arg][1], originals[arg][0]
    if kind == "generated":
        return Generator(arg).document(), "generated/%d" % arg
    r = random.Random(arg)
    if kind == "splice":
        data, what = splice(r)
        return data, "splice: " + what
    data, what = mutation(r, arg)
    return data, "mutation of " + what


def documents(jobs):
    """[(bytes, where it came from)] in corpus order."""
    entries = plan(SOURCES)
    if jobs <= 1:
        return [make(e) for e in entries]
    with Pool(jobs) as pool:
        return pool.map(make, entries, chunksize=2000)


def name_of(i, count):
    """Short names, so that the names of the whole corpus fit one
    command line; zero-padded, so that sorting them keeps the order."""
    return "%0*d" % (len(str(count - 1)), i)


def write_tar(path, docs):
    with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as tar:
        for i, (data, _) in enumerate(docs):
            info = tarfile.TarInfo(name_of(i, len(docs)))
            info.size = len(data)
            info.mode = 0o644
            tar.addfile(info, io.BytesIO(data))


def cached(area, jobs):
    """(path of the corpus as a tar archive, [(name, origin)]), made in
    `area` unless a corpus from the same sources is there already."""
    SOURCES.update(load_sources())
    stem = os.path.join(area, "corpus-" + key(SOURCES))
    tar_path, index_path = stem + ".tar", stem + ".tsv"
    if not (os.path.exists(tar_path) and os.path.exists(index_path)):
        os.makedirs(area, exist_ok=True)
        for old in os.listdir(area):
            if old.startswith("corpus-"):
                os.remove(os.path.join(area, old))
        docs = documents(jobs)
        # Written under other names first: an interrupted run must not
        # leave a corpus that looks whole.
        write_tar(tar_path + ".part", docs)
        with open(index_path + ".part", "w", encoding="utf-8") as f:
            for i, (_, origin) in enumerate(docs):
                f.write("%s\t%s\n" % (name_of(i, len(docs)), origin))
        os.rename(tar_path + ".part", tar_path)
        os.rename(index_path + ".part", index_path)
    with open(index_path, encoding="utf-8") as f:
        index = [tuple(line.rstrip("\n").split("\t", 1)) for line in f]
    return tar_path, index


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    SOURCES.update(load_sources())
    docs = documents(int(sys.argv[2]) if len(sys.argv) == 3 else 1)
    os.makedirs(out, exist_ok=True)
    with open(out.rstrip("/") + ".tsv", "w", encoding="utf-8") as index:
        for i, (data, origin) in enumerate(docs):
            name = name_of(i, len(docs))
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            index.write("%s\t%s\n" % (name, origin))
    return 0


if __name__ == "__main__":
    sys.exit(main())
