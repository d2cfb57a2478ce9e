#!/usr/bin/env python3
"""The Markdown mode against the real renderers.

    markdown_check.py PROGRAM table DIR      every DIR/NAME.md
    markdown_check.py PROGRAM generated N    N generated documents
    markdown_check.py PROGRAM real DIR       every DIR/NAME.md, real documents
    markdown_check.py PROGRAM overcaution DIR|N
                                             counts the labels left alone that
                                             renaming alone shows safe

For every document: pandoc and cmark-gfm render the input and the output
alike (cmark-gfm's label-derived ids renamed in order of first appearance),
and a second run changes nothing.  Both renderers must run and succeed:
without them the check fails rather than passing for want of a judge.
Of the generated documents, at least half must be changed, so that a
program that leaves everything alone fails.  A real document whose
references are out of order must come out in order, but for those named
in DIR/EXCEPTIONS with the construct that the renderers read apart.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PANDOC = ["pandoc", "-f", "markdown", "-t", "html"]
# Raw HTML shown, as GitHub shows it: cmark-gfm's default leaves it out,
# which would hide a label changed inside it.
CMARK = ["cmark-gfm", "--unsafe", "-e", "footnotes", "-e", "table", "-e", "autolink", "-e", "strikethrough"]


def run(cmd, data):
    return subprocess.run(cmd, input=data, capture_output=True, check=False)


def renumber(program, data):
    r = run([program, "--markdown"], data)
    if r.returncode != 0:
        raise AssertionError("exit status %d: %s" % (r.returncode, r.stderr.decode(errors="replace")))
    return r.stdout


def cmark_normalized(html):
    names = {}

    def rename(m):
        names.setdefault(m.group(2), b"L%d" % (len(names) + 1))
        return m.group(1) + b"-" + names[m.group(2)] + m.group(3)

    return re.sub(rb'(fnref|fn)-([^"\-]+)((?:-\d+)?)(?=")', rename, html)


def render(cmd, data):
    """The HTML, or for a document the renderer refuses, its complaint,
    which the output must then draw alike."""
    r = run(cmd, data)
    if r.returncode != 0:
        return b"%s exited with status %d: %s" % (cmd[0].encode(), r.returncode, r.stderr)
    return r.stdout


def renderings(data):
    return render(PANDOC, data), cmark_normalized(render(CMARK, data))


def check(program, name, data):
    """(what went wrong or an empty string, whether the output differs)."""
    try:
        out = renumber(program, data)
        again = renumber(program, out)
        (pin, cin), (pout, cout) = renderings(data), renderings(out)
    except AssertionError as e:
        return "%s: %s" % (name, e), False
    problems = []
    if again != out:
        problems.append("a second run changes the output:\n%s" % again.decode(errors="replace"))
    if pin != pout:
        problems.append("pandoc renders it differently:\n--- input\n%s\n--- output\n%s" %
                        (pin.decode(errors="replace"), pout.decode(errors="replace")))
    if cin != cout:
        problems.append("cmark-gfm renders it differently:\n--- input\n%s\n--- output\n%s" %
                        (cin.decode(errors="replace"), cout.decode(errors="replace")))
    if not problems:
        return "", out != data
    return "%s:\n--- document\n%s\n%s" % (name, data.decode(errors="replace"), "\n".join(problems)), out != data


# ---- Generated documents ----------------------------------------------------

class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def label(self):
        return self.r.choice(["1", "2", "3", "4", "7", "10", "01", "12", "99", "note", "x"])

    def ref(self):
        return "[^%s]" % self.label()

    def words(self):
        return " ".join(self.r.choice(["text", "a", "word", "more", "*em*", "**b**", "x|y"])
                        for _ in range(self.r.randint(1, 4)))

    def inline(self):
        pieces = []
        for _ in range(self.r.randint(1, 6)):
            k = self.r.randint(0, 19)
            if k < 7:
                pieces.append(self.words())
            elif k < 11:
                pieces.append(self.words() + self.ref())
            elif k == 11:
                pieces.append("`code %s`" % self.ref())
            elif k == 12:
                pieces.append("\\" + self.ref())
            elif k == 13:
                pieces.append("[link %s](http://x.org)" % self.ref())
            elif k == 14:
                pieces.append(self.ref() + self.r.choice(["(url)", "[x]", ":", "[]"]))
            elif k == 15:
                pieces.append(self.r.choice(["https://x.org/a", "www.x.org/", "<span>", "<b>x</b>", "^["]) + self.ref())
            elif k == 16:
                pieces.append(self.r.choice(["`", "``", "\\`", "<", "[", "]", "*", "_"]))
            elif k == 17:
                pieces.append("<!-- %s -->" % self.ref())
            elif k == 18:
                pieces.append("^[inline %s]" % self.words())
            else:
                pieces.append(self.ref() + self.ref())
        return " ".join(pieces)

    def definition(self):
        text = "[^%s]: %s" % (self.label(), self.words())
        k = self.r.randint(0, 9)
        if k == 0:
            text += "\n    continued " + self.words()
        elif k == 1:
            text += "\n\n    second paragraph " + self.words()
        elif k == 2:
            text += "\nlazy " + self.words()
        elif k == 3:
            text += " " + self.ref()
        elif k == 4:
            text = " " + text
        return text

    def block(self):
        k = self.r.randint(0, 33)
        if k >= 22:
            return self.tricky()
        if k < 6:
            return self.inline()
        if k == 6:
            return "#" * self.r.randint(1, 3) + " Heading " + self.inline()
        if k == 7:
            return self.inline() + "\n" + self.r.choice(["===", "---"])
        if k == 8:
            fence = self.r.choice(["```", "~~~", "````"])
            return "%s\ncode %s\n%s" % (fence, self.ref(), fence if self.r.randint(0, 5) else "")
        if k == 9:
            return "    indented " + self.ref()
        if k == 10:
            return "> quote " + self.inline() + ("\n> more " + self.inline() if self.r.randint(0, 1) else "")
        if k == 11:
            return "- item " + self.inline() + "\n- item " + self.inline()
        if k == 12:
            return "1. first " + self.inline() + "\n\n    indented in item " + self.ref()
        if k == 13:
            return "| a | b |\n|---|---|\n| %s | %s |" % (self.inline(), self.ref())
        if k == 14:
            return "<div>\n%s\n</div>" % self.inline()
        if k == 15:
            return "<!--\n%s\n-->" % self.ref()
        if k == 16:
            return self.inline() + "\n" + self.definition()
        if k == 17:
            return "> " + self.definition()
        if k == 18:
            return "- ```\n  code " + self.ref() + "\n  ```"
        return "\n\n".join(self.definition() for _ in range(self.r.randint(1, 4)))

    def tricky(self):
        r = self.r
        return r.choice([
            "\t" + self.inline(),
            self.ref() + " at the start of a line " + self.inline(),
            "# Heading\n" + self.definition(),
            self.definition() + "\n# Heading right after",
            self.definition() + "\n```\ncode\n```",
            "> > nested " + self.inline(),
            "- " + self.definition(),
            "*" + self.ref() + "* _" + self.ref() + "_ " + self.ref() + ".",
            "text " + self.ref() + ": colon " + self.inline(),
            '<a href="' + self.ref() + '">x</a> ' + self.inline(),
            "[x]: http://x.org/" + self.ref() + ' "t ' + self.ref() + '"',
            "Title " + self.ref() + "\n===",
            self.inline() + "\n    continued " + self.inline(),
            "~~~\n" + self.ref() + "\n```\nstill code\n~~~",
            "\x00 nul " + self.ref(),
            "`` a ` " + self.ref() + " ``",
            "a `b\n" + self.ref() + " c` d",
            self.definition() + "\n\n\n" + self.definition(),
            "[^" + self.label() + "]:\n    empty first line",
            "<details>\n\n" + self.inline() + "\n\n</details>",
        ])

    def realistic(self):
        """A document as people write them: most labels get renumbered and
        the definitions at the end get sorted."""
        r = self.r
        labels = [str(n) for n in r.sample(range(1, 40), r.randint(1, 8))]
        cite = lambda: "[^%s]" % r.choice(labels)
        text = lambda: " ".join(r.choice(["word", "more", "*em*", "`code`", "text,", "a"]) +
                                (cite() if r.randint(0, 3) == 0 else "") for _ in range(r.randint(3, 12)))
        parts = []
        for _ in range(r.randint(1, 6)):
            k = r.randint(0, 7)
            if k == 0:
                parts.append("## Section")
            elif k == 1:
                parts.append("- " + text() + "\n- " + text())
            elif k == 2:
                parts.append("> " + text())
            elif k == 3:
                parts.append("| a | b |\n|---|---|\n| %s | %s |" % (text(), cite()))
            elif k == 4:
                parts.append("```\ncode [^%s]\n```" % r.choice(labels))
            else:
                parts.append(text() + cite())
        plain = lambda: " ".join(r.choice(["word", "more", "*em*", "`code`", "text,", "a"]) for _ in range(r.randint(2, 8)))
        definitions = ["[^%s]: %s" % (l, text() if r.randint(0, 9) == 0 else plain()) for l in labels]
        if r.randint(0, 3) == 0:
            definitions.append("[^named]: a named note")
        r.shuffle(definitions)
        sep = "\n\n" if r.randint(0, 1) else "\n"
        parts.append(sep.join(definitions))
        return "\n\n".join(parts) + ("\n" if r.randint(0, 3) else "")

    def nested(self):
        """Containers inside containers, and what may end them."""
        r = self.r
        pieces = [
            "- item " + self.inline() + "\n  - nested " + self.inline() + "\n    " + self.definition(),
            "1) first " + self.inline() + "\n2) second\n\n   continued " + self.ref(),
            "> quote " + self.inline() + "\nlazy continuation " + self.ref(),
            "> - quoted item " + self.ref() + "\n>   more " + self.ref(),
            "- a\n\n      indented code in item " + self.ref(),
            "**" + self.ref() + "** _" + self.ref() + "_ ~~" + self.ref() + "~~",
            "&amp;" + self.ref() + " &#91;^1] " + self.ref(),
            "## Heading ##\n" + self.inline(),
            "line with hard break  \n" + self.inline(),
            "| a \\| b | c |\n|---|---|\n| " + self.ref() + " | x |",
            "- item\n" + self.ref() + " lazy after item",
            self.definition() + "\n\n    ```\n    code " + self.ref() + "\n    ```",
            "Term\n: definition list " + self.ref(),
            "\t- tab item " + self.ref(),
            "- item " + self.ref() + "\n===",
            "[x][y] [y]: /u " + self.ref(),
            "<" + "http://x.org/" + self.ref() + ">",
            self.ref() + "\n" + self.ref() + ": after",
        ]
        return "\n\n".join(r.choice(pieces) for _ in range(r.randint(1, 5)))

    MUTATIONS = ["`", "``", "\\", "[", "]", "(", ")", "<", ">", "!", "^", ":", "*", "_", "|", "-", "=",
                 "#", "\n", "\n\n", "    ", "\t", "> ", "- ", "1. ", "```", "~~~", "[^1]", "[^2]", "[^3]:",
                 "&", "\r\n", "<!--", "-->", "~", "+", "http://", "@", " ", "\n: ", "\n~ ", "\n::: ",
                 "\n| ", "{.x}", "{=html}", "\\emph{", "<pre>", "[@cite]", "^x^", "\n(@) "]

    def mutated(self, text):
        """The text with a few Markdown-significant bytes put in or taken
        out at random: the shapes nobody writes on purpose."""
        d = bytearray(text)
        for _ in range(self.r.randint(1, 6)):
            pos = self.r.randint(0, len(d))
            if self.r.random() < 0.7:
                d[pos:pos] = self.r.choice(self.MUTATIONS).encode()
            elif d:
                del d[pos:pos + self.r.randint(1, 3)]
        return bytes(d)

    def document(self):
        if self.r.randint(0, 3) == 0:
            return self.mutated(self.realistic().encode())
        k = self.r.randint(0, 5)
        if k <= 1:
            return self.realistic().encode()
        if k == 2:
            parts = [self.nested(), self.realistic()]
            self.r.shuffle(parts)
            return "\n\n".join(parts).encode()
        parts = [self.block() for _ in range(self.r.randint(1, 8))]
        if self.r.randint(0, 1):
            parts.append("\n".join(self.definition() for _ in range(self.r.randint(1, 5))))
        if self.r.randint(0, 9) == 0:
            parts.insert(0, "---\ntitle: t " + self.ref() + "\n---")
        text = "\n\n".join(parts)
        k = self.r.randint(0, 19)
        if k < 4:
            text = text.replace("\n", "\r\n")
        elif k == 4:
            text = text.replace("\n", "\r", self.r.randint(1, 3))
        if self.r.randint(0, 3):
            text += "\n"
        return text.encode()


def in_order(data):
    """The numeric labels, in order of their first reference, run 1, 2, 3...
    A label followed by a colon is a definition only where nothing but
    blanks and block quote marks stands before it on its line."""
    seen = []
    for m in re.finditer(rb"\[\^(\d+)\]", data):
        line_start = data.rfind(b"\n", 0, m.start()) + 1
        if data[m.end():m.end() + 1] == b":" and not data[line_start:m.start()].strip(b" \t>"):
            continue
        if m.group(1) not in seen:
            seen.append(m.group(1))
    return [int(n) for n in seen] == list(range(1, len(seen) + 1))


def exceptions(directory):
    path = os.path.join(directory, "EXCEPTIONS")
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        return {line.split()[0] for line in f if line.strip() and not line.startswith("#")}


def left_alone(program, data):
    r = run([program, "--markdown", "--warn", "--max-warnings=0"], data)
    return sorted(set(re.findall(rb"label \[\^(\d+)\] is left alone", r.stderr)), key=int)


def safe_to_rename(data, label):
    """Whether renaming every occurrence of [^label] alone, to an unused
    number of as many digits and to one of a digit more, renders the
    same both times.  Renumbering may change a label's width, and in some
    places that alone changes the page, so a rename of one width is not
    enough to show that renumbering was safe."""
    used = set(re.findall(rb"\[\^(\d+)\]", data))
    width = len(label)

    def fresh(digits):
        return next(c for c in (str(n).encode() for n in range(10 ** (digits - 1), 10 ** (digits + 4)))
                    if c not in used)

    before = renderings(data)
    return all(renderings(data.replace(b"[^" + label + b"]", b"[^" + fresh(w) + b"]")) == before
               for w in (width, width + 1))


def documents(arg):
    """(name, bytes) of every DIR/NAME.md when `arg` is a directory, else of
    `arg` generated documents from MARKDOWN_SEED."""
    if os.path.isdir(arg):
        docs = []
        for name in sorted(os.listdir(arg)):
            if name.endswith(".md"):
                with open(os.path.join(arg, name), "rb") as f:
                    docs.append((name, f.read()))
        return docs
    gen = Generator(int(os.environ.get("MARKDOWN_SEED", "1")))
    return [("generated document %d" % i, gen.document()) for i in range(int(arg))]


def overcaution(program, arg):
    """Labels the program leaves alone that could have been renamed."""
    docs = documents(arg)

    def one(job):
        name, data = job
        labels = left_alone(program, data)
        return name, labels, [l for l in labels if safe_to_rename(data, l)]

    with ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        results = list(pool.map(one, docs))
    total = sum(len(labels) for _, labels, _ in results)
    safe = sum(len(s) for _, _, s in results)
    for name, _, s in results:
        if s:
            print("%s: %s" % (name, " ".join("[^%s]" % l.decode() for l in s)))
    share = 100.0 * safe / total if total else 0.0
    print("%d labels left alone in %d documents; %d of them safe to rename (%.1f%%)" % (total, len(docs), safe, share))
    return 0


def renderers_missing():
    missing = []
    for cmd in (PANDOC, CMARK):
        try:
            run([cmd[0], "--version"], b"")
        except OSError as e:
            missing.append("%s: %s" % (cmd[0], e))
    return missing


def main():
    program, mode, arg = sys.argv[1], sys.argv[2], sys.argv[3]
    missing = renderers_missing()
    if missing:
        print("cannot run the renderers:\n  " + "\n  ".join(missing))
        return 1
    if mode == "overcaution":
        return overcaution(program, arg)
    jobs = documents(arg)
    out_of_order = []
    if mode == "real":
        allowed = exceptions(arg)
        out_of_order = [name for name, data in jobs
                        if not in_order(data) and name not in allowed and not in_order(renumber(program, data))]
    with ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        results = list(pool.map(lambda j: check(program, *j), jobs))
    failures = [problem for problem, _ in results if problem]
    changed = sum(1 for _, differs in results if differs)
    for f in failures:
        print(f, end="\n\n")
    for name in out_of_order:
        print("%s: its references are still out of order after one run" % name)
    print("%d of %d documents failed; %d were changed" % (len(failures), len(jobs), changed))
    if out_of_order:
        return 1
    if mode == "generated" and 2 * changed < len(jobs):
        print("fewer than half of the generated documents were changed")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
