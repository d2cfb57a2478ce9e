#!/usr/bin/env python3
"""Whether the Markdown mode of the working tree renumbers a large corpus
as that of a commit does, warnings included.

    corpus_check.py BASE PROGRAM AREA [JOBS]
    corpus_check.py --build-only BASE AREA     prints the path of BASE's program

builds BASE in AREA (once: the build is kept under the full commit
hash), makes the corpus of tools/markdown_corpus.py there (kept too, for
as long as its sources stay the same), and runs BASE's program and
PROGRAM each once over its own copy of the corpus:

    renumber-notes --in-place --markdown --warn --max-warnings=0 FILE...

One process over every document, in a fixed order, so that whatever a
document leaves behind in the program reaches the next one.  Prints how
many documents come out differently, how many differ in their warnings
only, and the first few of each with a diff.  With CORPUS_CHANGED_INPUTS=DIR
in the environment, the inputs of the documents whose output differs are
left in DIR, to be rendered.  Exits 0 when nothing
differs, 1 when something does (a program failing only in the working
tree too), 2 when the check itself could not be made.
"""
import difflib
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import markdown_corpus  # noqa: E402

OPTIONS = ["--in-place", "--markdown", "--warn", "--max-warnings=0"]
SHOWN = 5
DIFF_LINES = 16
# The kernel never gives the strings of a command line more than 3/4 of
# its 8 MiB default stack, however large the stack limit.
KERNEL_ARG_CAP = 6 * 1024 * 1024
STACK = 64 * 1024 * 1024


class CheckError(Exception):
    pass


# Where the check's lines go: standard output, but for --build-only, whose
# standard output is the program's path.
SAY_TO = sys.stdout


def say(text):
    print("corpus-check: " + text, file=SAY_TO, flush=True)


def git(*args):
    r = subprocess.run(["git", "-C", ROOT] + list(args), capture_output=True)
    if r.returncode != 0:
        raise CheckError("git %s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
    return r.stdout


def build_base(base, area, jobs):
    """The program of commit `base`, built from an export of it."""
    try:
        commit = git("rev-parse", "--verify", "--quiet", base + "^{commit}").decode().strip()
    except CheckError:
        raise CheckError("BASE=%s names no commit" % base)
    where = os.path.join(area, "base-" + commit)
    program = os.path.join(where, "build", "renumber-notes")
    stamp = os.path.join(where, "built")
    if os.path.exists(stamp) and os.path.exists(program):
        return commit, program
    # What an interrupted build left is not to be trusted.
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(os.path.join(where, "src"))
    say("building %s in %s" % (commit[:12], where))
    log_path = os.path.join(where, "build.log")
    with open(log_path, "wb") as log:
        archive = subprocess.Popen(["git", "-C", ROOT, "archive", "--format=tar", commit], stdout=subprocess.PIPE)
        untar = subprocess.run(["tar", "-x", "-C", os.path.join(where, "src")], stdin=archive.stdout, stderr=log)
        archive.stdout.close()
        steps = [
            ["cmake", "-S", os.path.join(where, "src"), "-B", os.path.join(where, "build"),
             "-DCMAKE_BUILD_TYPE=Release", "-DRENUMBER_NOTES_TESTS=OFF"],
            ["cmake", "--build", os.path.join(where, "build"), "-j", str(jobs), "--target", "renumber-notes"],
        ]
        ok = archive.wait() == 0 and untar.returncode == 0
        for step in steps:
            ok = ok and subprocess.run(step, stdout=log, stderr=subprocess.STDOUT).returncode == 0
    if not ok or not os.path.exists(program):
        with open(log_path, "rb") as log:
            tail = log.read()[-3000:].decode(errors="replace")
        raise CheckError("the build of %s failed (%s):\n%s" % (commit[:12], log_path, tail))
    open(stamp, "w").close()
    return commit, program


def fs_type(path):
    r = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def scratch_root(area):
    """A directory on tmpfs: every rewritten file is synced to disk, which
    on a real disk takes the run from seconds to minutes."""
    for candidate in ("/dev/shm", os.environ.get("TMPDIR", "")):
        if candidate and os.path.isdir(candidate) and os.access(candidate, os.W_OK) \
                and fs_type(candidate) == "tmpfs":
            return candidate
    say("warning: no tmpfs in /dev/shm or $TMPDIR; the copies go to %s, which is slower" % area)
    return area


def allow_long_command_line(names):
    """Raises the stack limit, on which the room for a command line
    depends, and makes sure that the names fit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    if soft != resource.RLIM_INFINITY and soft < STACK:
        resource.setrlimit(resource.RLIMIT_STACK, (STACK if hard == resource.RLIM_INFINITY else min(STACK, hard), hard))
    room = min(os.sysconf("SC_ARG_MAX"), KERNEL_ARG_CAP)
    words = ["renumber-notes"] + OPTIONS + names
    env = ["%s=%s" % kv for kv in os.environ.items()]
    needed = sum(len(w.encode()) + 1 for w in words + env) + 8 * (len(words) + len(env) + 2)
    if needed > room:
        raise CheckError("the command line would take %d bytes, and only %d fit" % (needed, room))


def run_program(program, directory, names, err_path):
    with open(err_path, "wb") as err, open(err_path + ".out", "wb") as out:
        try:
            status = subprocess.run([program] + OPTIONS + names, cwd=directory, stdout=out, stderr=err).returncode
        except OSError as e:
            raise CheckError("cannot run %s: %s" % (program, e))
    if os.path.getsize(err_path + ".out"):
        raise CheckError("%s wrote to standard output with --in-place" % program)
    return status


def warnings_by_document(err_path, names):
    """{name: [warning lines]}, and the lines that name no document."""
    known = {name.encode() for name in names}
    by_name, stray, last = {}, [], None
    with open(err_path, "rb") as f:
        for line in f.read().split(b"\n"):
            if not line:
                continue
            name = line.split(b":", 1)[0]
            if name in known:
                last = name
                by_name.setdefault(name.decode(), []).append(line)
            elif last is not None and not line.startswith(b"renumber-notes:"):
                by_name[last.decode()].append(line)
            else:
                stray.append(line)
    return by_name, stray


def same_file(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def differing_files(scratch, base, tree):
    """The names of the documents whose bytes differ: diff reads them
    faster than a loop of ours would."""
    r = subprocess.run(["diff", "-r", "-q", base, tree], cwd=scratch, capture_output=True)
    if r.returncode not in (0, 1):
        raise CheckError("diff -r -q %s %s: %s" % (base, tree, r.stderr.decode(errors="replace").strip()))
    lead, tail = b"Files %s/" % base.encode(), b" and "
    names = set()
    for line in r.stdout.split(b"\n"):
        if line.startswith(lead) and line.endswith(b" differ"):
            names.add(line[len(lead):].split(tail, 1)[0].decode())
    return names


def shown(line):
    return line.decode("utf-8", "backslashreplace").replace("\r", "\\r").replace("\0", "\\0").rstrip("\n")


def short_diff(a, b):
    diff = list(difflib.unified_diff([shown(l) for l in a], [shown(l) for l in b],
                                     "BASE", "working tree", n=1, lineterm=""))
    if len(diff) > DIFF_LINES:
        diff = diff[:DIFF_LINES] + ["  ... (%d more diff lines)" % (len(diff) - DIFF_LINES)]
    return "\n".join("    " + l for l in diff)


def report(title, items, origins):
    if items:
        say("%d documents differ %s; the first %d:" % (len(items), title, min(SHOWN, len(items))))
    for name, a, b in items[:SHOWN]:
        print("  %s  (%s)" % (name, origins[name]))
        print(short_diff(a, b))


def compare(scratch, names, origins):
    """(documents differing in output, in warnings only, other differences),
    after showing the first few of each."""
    def path(*names):
        return os.path.join(scratch, *names)

    changed = differing_files(scratch, "base", "tree")
    if same_file(path("base.stderr"), path("tree.stderr")):
        base_warnings = tree_warnings = {}
        base_stray = tree_stray = []
    else:
        base_warnings, base_stray = warnings_by_document(path("base.stderr"), names)
        tree_warnings, tree_stray = warnings_by_document(path("tree.stderr"), names)
    output, warnings = [], []
    for name in names:
        if name in changed:
            with open(path("base", name), "rb") as f, open(path("tree", name), "rb") as g:
                output.append((name, f.read().split(b"\n"), g.read().split(b"\n")))
        elif base_warnings.get(name, []) != tree_warnings.get(name, []):
            warnings.append((name, base_warnings.get(name, []), tree_warnings.get(name, [])))
    report("in output", output, origins)
    report("in warnings only", warnings, origins)
    other = 0
    for side, stray in (("BASE", base_stray), ("working tree", tree_stray)):
        if stray:
            say("the %s's program printed lines that name no document:\n%s" %
                (side, "\n".join("    " + shown(l) for l in stray[:SHOWN])))
    if base_stray != tree_stray:
        other += 1
    # The temporary files of an in-place rewrite must all be gone.
    expected = set(names)
    for side in ("base", "tree"):
        left = sorted(set(os.listdir(path(side))) - expected)
        if left:
            say("the %s program left files behind: %s" % (side, " ".join(left[:SHOWN])))
            other += 1
    return [name for name, _, _ in output], len(warnings), other


def keep_inputs(tar_path, names, directory):
    """The documents named, as the corpus holds them, unpacked into
    `directory`: for rendering the inputs whose output changed."""
    os.makedirs(directory, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", delete=False) as f:
        f.write("".join(name + "\n" for name in names))
    try:
        if names and subprocess.run(["tar", "-x", "-f", tar_path, "-C", directory, "-T", f.name]).returncode != 0:
            raise CheckError("cannot unpack the changed documents into %s" % directory)
    finally:
        os.unlink(f.name)


def ended(status):
    return "was killed by signal %d" % -status if status < 0 else "exited with status %d" % status


def main():
    global SAY_TO
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--build-only":
        SAY_TO = sys.stderr
        area = os.path.abspath(sys.argv[3] if len(sys.argv) == 4 else "build-corpus")
        print(os.path.abspath(build_base(sys.argv[2], area, 2)[1]))
        return 0
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    base, program, area = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    jobs = int(sys.argv[4]) if len(sys.argv) == 5 else 2
    if not os.access(program, os.X_OK):
        raise CheckError("no program at %s" % program)
    os.makedirs(area, exist_ok=True)
    times = {}
    start = time.monotonic()
    commit, base_program = build_base(base, area, jobs)
    times["BASE build"] = time.monotonic() - start

    start = time.monotonic()
    tar_path, index = markdown_corpus.cached(area, jobs)
    names = [name for name, _ in index]
    origins = dict(index)
    times["corpus"] = time.monotonic() - start
    allow_long_command_line(names)

    root = scratch_root(area)
    if shutil.disk_usage(root).free < 3 * os.path.getsize(tar_path):
        raise CheckError("not enough room in %s for two copies of the corpus" % root)
    scratch = tempfile.mkdtemp(prefix="renumber-notes-corpus.", dir=root)
    try:
        start = time.monotonic()
        dirs = {side: os.path.join(scratch, side) for side in ("base", "tree")}
        untars = []
        for d in dirs.values():
            os.mkdir(d)
            untars.append(subprocess.Popen(["tar", "-x", "-f", tar_path, "-C", d]))
        if any(p.wait() != 0 for p in untars):
            raise CheckError("cannot unpack %s into %s" % (tar_path, scratch))
        times["copies"] = time.monotonic() - start

        start = time.monotonic()
        errs = {side: os.path.join(scratch, side + ".stderr") for side in dirs}
        programs = {"base": base_program, "tree": program}
        with ThreadPoolExecutor(max_workers=2 if jobs >= 2 else 1) as pool:
            futures = {side: pool.submit(run_program, programs[side], dirs[side], names, errs[side])
                       for side in dirs}
            status = {side: f.result() for side, f in futures.items()}
        times["runs"] = time.monotonic() - start

        start = time.monotonic()
        changed, warnings, other = compare(scratch, names, origins)
        output = len(changed)
        times["comparison"] = time.monotonic() - start
        if os.environ.get("CORPUS_CHANGED_INPUTS"):
            keep_inputs(tar_path, changed, os.environ["CORPUS_CHANGED_INPUTS"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    say("%d documents, BASE %s against the working tree: %d differ in output, %d in warnings only" %
        (len(names), commit[:12], output, warnings))
    say("took " + ", ".join("%s %.1f s" % kv for kv in times.items()))
    if status["base"] != 0:
        say("BASE's program %s, so its output is no reference" % ended(status["base"]))
        return 2
    if status["tree"] != 0:
        say("the working tree's program %s" % ended(status["tree"]))
        return 1
    return 1 if output or warnings or other else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except CheckError as e:
        say(str(e))
        sys.exit(2)
    except KeyboardInterrupt:
        sys.exit(2)
