#!/usr/bin/env python3
"""Rounds of `PROGRAM -i FILE` against one other writer, with nothing slowed
down, and what each round left behind.

    in_place_rounds.py [options] PROGRAM...

For every PROGRAM, every race and every file system, ROUNDS rounds: a fresh
FILE, one run of `PROGRAM -i FILE` and, at a moment drawn for the round, one
write by another process:

  editor   renames its own version of the document, written beforehand to
           a new file in the same directory, over FILE (as an editor saves);
  pwrite   opens FILE by name and overwrites the revision stamp on its first
           line with one of the same size (nothing renumbering moves);
  append   opens FILE by name with O_APPEND and appends a line of its own.

File systems: a tmpfs mounted for the run, and an ext4 made with 128-byte
inodes (whole-second timestamps) on a loop device; both need root, and are
unmounted at the end.  Without root, a directory under /dev/shm stands in
for the tmpfs and the ext4 is left out.

The moment of a third of the rounds is spread over the measured length of
a run, from its start; that of the others is taken from when the writer
sees the run's new file get its owner (inotify, by readiness alone), just
before it is synced and swapped in: half of them over what is left of the
run from there, half over twice the time from there to the swap, so that
many writes meet the commit itself.  Where each write landed is
told by fanotify, which queues the events of both processes in the order
they happened, without holding either up: before the run opened FILE, while
it read, while it wrote its new file, during the commit (from its first
rename on), or after it had exited.

Each round must end with the writer's change in FILE, or in a file that the
run's message names as kept; with FILE one whole text (the other version,
the renumbering of what was read, or the other writer's change made on top
of the renumbered text after the commit); with an exit status and message
that say what happened; and with no file in the directory that no message
names.  Prints a table per PROGRAM and every round that broke a rule.

Exit status: 0 when every round kept every rule, 1 when some did not, 2 when
the campaign could not be run.
"""
import argparse
import ctypes
import hashlib
import json
import os
import random
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

NAME = "doc.txt"
STAMP_AT = 5                 # the stamp follows "REV: " on the first line
STAMP_LEN = 16
RACES = ("editor", "pwrite", "append")
PHASES = ("before", "read", "write", "commit", "after", "unknown")
KINDS = ("renumbered-theirs", "theirs-on-top", "not-rewritten",
         "left-theirs", "kept-beside", "lost", "mixed", "other")

# ---------------------------------------------------------------- fanotify

FAN_CLOEXEC, FAN_NONBLOCK = 0x1, 0x2
FAN_REPORT_FID, FAN_REPORT_DIR_FID, FAN_REPORT_NAME = 0x200, 0x400, 0x800
FAN_MARK_ADD, FAN_MARK_FILESYSTEM = 0x1, 0x100
FAN_MODIFY, FAN_CLOSE_WRITE, FAN_OPEN = 0x2, 0x8, 0x20
FAN_CREATE, FAN_DELETE, FAN_RENAME = 0x100, 0x200, 0x10000000
FAN_Q_OVERFLOW = 0x4000
# Moves are taken from FAN_RENAME only: FAN_MOVED_FROM and FAN_MOVED_TO
# would be merged into an earlier event on the same name (its creation,
# say) and lose their place in the queue.  Merging keeps the place of an
# object's first event of a process; so opens and writes go to two groups
# of their own, or a write would take the place of the open before it.
OPENS = FAN_OPEN | FAN_CREATE | FAN_RENAME
WRITES = FAN_MODIFY | FAN_CREATE | FAN_RENAME

_libc = ctypes.CDLL(None, use_errno=True)
_libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
_libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64,
                                ctypes.c_int, ctypes.c_char_p]


class Queue:
    """The file events of one file system, in the order they happened."""

    def __init__(self, mount_dir, mask):
        flags = FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_FID \
            | FAN_REPORT_DIR_FID | FAN_REPORT_NAME
        self.fd = _libc.fanotify_init(flags, os.O_RDONLY)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "fanotify_init")
        if _libc.fanotify_mark(self.fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM,
                               mask, -100, mount_dir.encode()) < 0:
            err = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(err, "fanotify_mark " + mount_dir)

    def drain(self):
        """[(pid, mask, [names])] queued so far; None after an overflow."""
        out, overflow = [], False
        while True:
            try:
                buf = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                break
            off = 0
            while off + 24 <= len(buf):
                ln, _ver, _r, mlen, mask, efd, pid = struct.unpack_from(
                    "IBBHQii", buf, off)
                if efd >= 0:
                    os.close(efd)
                if mask & FAN_Q_OVERFLOW:
                    overflow = True
                names, p = [], off + mlen
                while p + 4 <= off + ln:
                    _t, _pad, il = struct.unpack_from("BBH", buf, p)
                    if il < 4:
                        break
                    hb, = struct.unpack_from("I", buf, p + 12)
                    raw = buf[p + 20 + hb:p + il]
                    names.append(raw.split(b"\0")[0].decode(errors="replace"))
                    p += il
                out.append((pid, mask, names))
                off += ln
        return None if overflow else out

    def close(self):
        os.close(self.fd)


class Events:
    def __init__(self, mount_dir):
        self.opens = Queue(mount_dir, OPENS)
        try:
            self.writes = Queue(mount_dir, WRITES)
        except OSError:
            self.opens.close()
            raise

    def drain(self):
        return self.opens.drain(), self.writes.drain()

    def close(self):
        self.opens.close()
        self.writes.close()


def first(events, pid, mask):
    for i, (p, m, _n) in enumerate(events):
        if p == pid and m & mask:
            return i
    return None


def phase_in(events, prog, w, steps):
    for phase, mask in steps:
        p = first(events, prog, mask)
        if p is None or w < p:
            return phase
    return None


def phase_of(events, prog, writer, race, exited_before):
    """Where the writer's change fell in the run: (phase of the change,
    phase of the writer's open of FILE)."""
    if exited_before:
        return "after", "after"
    if events is None or None in events:
        return "unknown", "unknown"
    opens, writes = events
    if race == "editor":
        w = first(opens, writer, FAN_RENAME)
        if w is None:
            return "unknown", "unknown"
        ph = phase_in(opens, prog, w, (("before", FAN_OPEN), ("read", FAN_CREATE),
                                       ("write", FAN_RENAME))) or "commit"
        return ph, ph
    wo, ww = first(opens, writer, FAN_OPEN), first(writes, writer, FAN_MODIFY)
    if wo is None or ww is None:
        return "unknown", "unknown"
    at_open = phase_in(opens, prog, wo, (("before", FAN_OPEN), ("read", FAN_CREATE),
                                         ("write", FAN_RENAME))) or "commit"
    # The writes queue has no opens: a write before the run's new file was
    # created is placed by the open that came just before it.
    ph = phase_in(writes, prog, ww, (("early", FAN_CREATE), ("write", FAN_RENAME))) \
        or "commit"
    if ph == "early":
        ph = at_open if at_open in ("before", "read") else "read"
    return ph, at_open


# ---------------------------------------------------------------- texts

def make_document(size, seed):
    """A body citing each of 1..N once in a shuffled order, and the N notes
    in another: every old number becomes a new one of another width, but the
    body keeps its length, and the stamp on the first line stays put."""
    rnd = random.Random(seed)
    words = ("alpha beta gamma delta epsilon zeta theta kappa lambda sigma "
             "omega").split()
    n = max(10, size // 100)
    order = list(range(1, n + 1))
    rnd.shuffle(order)
    out = ["REV: " + "0" * STAMP_LEN + "\n"]
    i = 0
    while i < n:
        line = []
        for _ in range(6):
            line.append(" ".join(rnd.choice(words) for _ in range(8)))
            if i < n:
                line.append("[%d]" % order[i])
                i += 1
        out.append(" ".join(line) + ".\n")
    out.append("@footnote:\n")
    notes = list(range(1, n + 1))
    rnd.shuffle(notes)
    for k in notes:
        out.append("[%d] Note %d: %s.\n" % (
            k, k, " ".join(rnd.choice(words) for _ in range(4))))
    return "".join(out).encode()


def renumber(program, text):
    r = subprocess.run([program], input=text, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError("%s on standard input: status %d: %s" % (
            program, r.returncode, r.stderr.decode(errors="replace")))
    return r.stdout


def put(text, at, piece):
    return text[:at] + piece + text[at + len(piece):]


class Texts:
    """Every whole text a round may end with, the writer's piece filled in
    per round at offsets found once."""

    def __init__(self, program, v0):
        self.v0 = v0
        self.r = renumber(program, v0)
        if self.r == v0:
            raise RuntimeError("the document is already in order")
        if self.r[STAMP_AT:STAMP_AT + STAMP_LEN] != v0[STAMP_AT:STAMP_AT + STAMP_LEN]:
            raise RuntimeError("renumbering moved the stamp")
        # The editor's version differs all through, so that a text made of
        # parts of two versions cannot pass for one of them.
        self.v1 = v0.replace(b"] Note ", b"] Edit ")
        self.r1 = renumber(program, self.v1)
        self.line_len = len(self.line("0" * (STAMP_LEN - 1)))
        probe = self.line("X" * (STAMP_LEN - 1))
        self.rl_probe = renumber(program, v0 + probe)
        self.rl_at = self.rl_probe.find(probe)
        if self.rl_at < 0 or self.rl_probe.count(probe) != 1:
            raise RuntimeError("cannot find the appended line in its renumbering")

    @staticmethod
    def line(nonce):
        return ("appended by another writer A%s\n" % nonce).encode()

    def for_round(self, race, nonce):
        """(change, {name: text}) for a round: the writer's change and the
        whole texts FILE may hold, those with the change first."""
        if race == "editor":
            stamp = ("E" + nonce).encode()
            mine = {"other": put(self.v1, STAMP_AT, stamp),
                    "renumbered-theirs": put(self.r1, STAMP_AT, stamp)}
            change = mine["other"]
        elif race == "pwrite":
            stamp = ("W" + nonce).encode()
            mine = {"other": put(self.v0, STAMP_AT, stamp),
                    "renumbered-theirs": put(self.r, STAMP_AT, stamp)}
            change = stamp
        else:
            line = self.line(nonce)
            mine = {"other": self.v0 + line,
                    "renumbered-theirs": put(self.rl_probe, self.rl_at, line),
                    "theirs-on-top": self.r + line}
            change = line
        gone = {"ours-without-theirs": self.r, "old": self.v0}
        return change, mine, gone


# ---------------------------------------------------------------- a round

IN_NONBLOCK, IN_CLOEXEC, IN_ATTRIB = 0o4000, 0o2000000, 0x4
IN_MOVED_FROM, IN_MOVED_TO = 0x40, 0x80
_libc.inotify_init1.argtypes = [ctypes.c_int]
_libc.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]


def watch_new_file(dirpath, mask=IN_ATTRIB):
    """An inotify descriptor that tells when the run's new file gets its
    metadata: after its last write, just before it is synced and swapped
    in."""
    fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    if _libc.inotify_add_watch(fd, dirpath.encode(), mask) < 0:
        err = ctypes.get_errno()
        os.close(fd)
        raise OSError(err, "inotify_add_watch " + dirpath)
    return fd


def new_file_events(fd):
    """The masks of the events on the run's new file queued so far."""
    prefix = ("." + NAME + ".renumber-notes-").encode()
    try:
        buf = os.read(fd, 1 << 14)
    except BlockingIOError:
        return 0
    off, seen = 0, 0
    while off + 16 <= len(buf):
        _wd, mask, _cookie, ln = struct.unpack_from("iIII", buf, off)
        if buf[off + 16:off + 16 + ln].startswith(prefix):
            seen |= mask
        off += 16 + ln
    return seen




def writer_main(race, path, edit_path, change, t_act, delay, watch, pid_r,
                res_w):
    """The other writer: waits for its moment (t_act, or delay after it
    sees the run's new file get its metadata), looks whether the run has
    ended, and makes its one change.  It spins rather than sleeps, so that
    the moment is the one drawn."""
    os.set_blocking(pid_r, False)
    pid, pidfd, rec = None, None, {}
    poller = select.poll()
    # The watch has IN_ATTRIB alone, set after FILE was made: the first
    # event is the run's new file getting its owner.  Reading it would take
    # a hundred microseconds there; seeing that there is one takes a few.
    seen = select.poll()
    if watch is not None:
        seen.register(watch, select.POLLIN)

    def ended():
        if pidfd is None:
            return False            # not even started yet
        return pidfd < 0 or bool(poller.poll(0))

    last, gap = time.monotonic_ns(), 0
    while True:
        now = time.monotonic_ns()
        gap, last = max(gap, now - last), now
        if pid is None:
            try:
                data = os.read(pid_r, 64)
                if data:
                    pid = int(data)
                    try:
                        pidfd = os.pidfd_open(pid)
                        poller.register(pidfd, select.POLLIN)
                    except ProcessLookupError:
                        pidfd = -1
            except BlockingIOError:
                pass
        if t_act is None:
            if seen.poll(0):
                rec["t_seen"] = now
                t_act = now + delay
            elif ended():
                rec["not_seen"] = True
                break
        if t_act is not None and now >= t_act:
            break
    exited = ended()
    rec["gap"] = gap
    rec["exited_before"] = exited
    rec["t"] = time.monotonic_ns()
    try:
        if race == "editor":
            os.rename(edit_path, path)
        else:
            flags = os.O_WRONLY | (os.O_APPEND if race == "append" else 0)
            fd = os.open(path, flags)
            if race == "pwrite":
                os.pwrite(fd, change, STAMP_AT)
            else:
                os.write(fd, change)
            st = os.fstat(fd)
            rec["ino"], rec["nlink"], rec["size"] = st.st_ino, st.st_nlink, st.st_size
            os.close(fd)
    except OSError as e:
        rec["error"] = str(e)
    rec["t_done"] = time.monotonic_ns()
    os.write(res_w, json.dumps(rec).encode())


MSG_READ = ": changed while being read; not rewritten"
MSG_LEFT = ": changed while being rewritten; left as the other program wrote it"
KEPT_OURS = "; the renumbered text, written to meanwhile, is kept as "
MSG_OTHER = ": changed while being rewritten; the other version is kept as "


def parse_message(stderr, path):
    """(what the run said, [paths it names as kept]); what is 'unexpected'
    when it is none of the messages a run may give here."""
    lines = stderr.decode(errors="replace").splitlines()
    if not lines:
        return "silent", []
    if len(lines) != 1:
        return "unexpected", []
    head = "renumber-notes: " + path
    m = lines[0]
    if not m.startswith(head):
        return "unexpected", []
    rest = m[len(head):]
    if rest == MSG_READ:
        return "not-rewritten", []
    if rest == MSG_LEFT:
        return "left-theirs", []
    if rest.startswith(MSG_LEFT + KEPT_OURS):
        return "left-theirs-kept-ours", [rest[len(MSG_LEFT + KEPT_OURS):]]
    if rest.startswith(MSG_OTHER):
        return "kept-theirs", [rest[len(MSG_OTHER):]]
    return "unexpected", []


def norm_message(stderr, path, kept):
    s = stderr.decode(errors="replace").strip().replace(path, "FILE")
    for k in kept:
        s = s.replace(k.replace(path, "FILE"), "PATH")
    return re.sub(r"renumber-notes-[A-Za-z0-9]{6}", "renumber-notes-XXXXXX", s)


MASKS = ((FAN_OPEN, "open"), (FAN_MODIFY, "modify"), (FAN_CREATE, "create"),
         (FAN_RENAME, "rename"))


def event_line(event, prog, writer, dirpath):
    pid, mask, names = event
    who = {prog: "run", writer: "writer"}.get(pid, "pid %d" % pid)
    what = "|".join(n for m, n in MASKS if mask & m) or hex(mask)
    return "%s %s %s" % (who, what, " -> ".join(n for n in names if n))


def name_of(content, mine, gone):
    if content is None:
        return "missing"
    for k, v in list(mine.items()) + list(gone.items()):
        if content == v:
            return k
    return "none"


def describe_mix(content, mine, gone):
    if content is None:
        return "FILE is missing"
    best = []
    for k, v in list(mine.items()) + list(gone.items()):
        n = min(len(v), len(content))
        i = next((j for j in range(n) if v[j] != content[j]), n)
        best.append((i, k, len(v)))
    i, k, ln = max(best)
    return ("%d bytes; agrees with %s (%d bytes) up to byte %d: %r"
            % (len(content), k, ln, i, content[max(0, i - 40):i + 40]))


def one_round(cfg, texts, race, dirpath, delay_ns, from_new_file, events, rnd):
    path = os.path.join(dirpath, NAME)
    for f in os.listdir(dirpath):
        os.unlink(os.path.join(dirpath, f))
    nonce = "%015x" % rnd.getrandbits(60)
    change, mine, gone = texts.for_round(race, nonce)
    with open(path, "xb") as f:
        f.write(texts.v0)
    ino0 = os.stat(path).st_ino
    edit_path = None
    if race == "editor":
        edit_path = os.path.join(dirpath, NAME + ".edit-" + nonce[:6])
        with open(edit_path, "xb") as f:
            f.write(change)
        os.chmod(edit_path, 0o644)
    ino1 = os.stat(edit_path).st_ino if edit_path else None
    if events:
        events.drain()

    pid_r, pid_w = os.pipe()
    res_r, res_w = os.pipe()
    err_r, err_w = os.pipe()
    watch = watch_new_file(dirpath) if from_new_file else None
    t_start = time.monotonic_ns() + cfg.lead_ns
    t_act = None if from_new_file else t_start + delay_ns
    wpid = os.fork()
    if wpid == 0:
        try:
            os.close(pid_w)
            os.close(res_r)
            writer_main(race, path, edit_path, change, t_act, delay_ns, watch,
                        pid_r, res_w)
        finally:
            os._exit(0)
    os.close(pid_r)
    os.close(res_w)
    slip = time.monotonic_ns() - t_start
    while time.monotonic_ns() < t_start:
        pass
    pid = os.posix_spawn(cfg.program, [cfg.program, "-i", path], cfg.env,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 0, "/dev/null",
                                        os.O_RDONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 1, "/dev/null",
                                        os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_DUP2, err_w, 2)])
    t_spawned = time.monotonic_ns()
    try:
        os.write(pid_w, str(pid).encode())
    except BrokenPipeError:
        pass                    # the writer has made its change already
    os.close(err_w)
    _, status = os.waitpid(pid, 0)
    t_exit = time.monotonic_ns()
    os.close(pid_w)
    stderr = b""
    while True:
        b = os.read(err_r, 1 << 16)
        if not b:
            break
        stderr += b
    os.close(err_r)
    os.waitpid(wpid, 0)
    wrec = json.loads(os.read(res_r, 1 << 16) or b"{}")
    os.close(res_r)
    if watch is not None:
        os.close(watch)
    evs = events.drain() if events else None

    code = os.waitstatus_to_exitcode(status)
    phase, open_phase = phase_of(evs, pid, wpid, race, wrec.get("exited_before"))
    said, kept = parse_message(stderr, path)

    def read(p):
        try:
            with open(p, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    final = read(path)
    try:
        st = os.lstat(path)
        ino_final, nlink_final = st.st_ino, st.st_nlink
    except FileNotFoundError:
        ino_final = nlink_final = None
    kept_contents = {k: read(k) for k in kept}
    leftovers = sorted(set(os.listdir(dirpath)) - {NAME}
                       - {os.path.basename(k) for k in kept
                          if os.path.dirname(k) == dirpath})

    fname = name_of(final, mine, gone)
    survives = fname in mine or any(
        c is not None and c in mine.values() for c in kept_contents.values())
    problems = []
    # What FILE holds, and whether the writer's change is anywhere.
    if fname in ("none", "missing"):
        kind = "mixed"
    elif not survives:
        kind = "lost"
    elif kept and fname not in mine:
        kind = "kept-beside"
    elif said in ("not-rewritten", "left-theirs"):
        kind = said
    elif said == "left-theirs-kept-ours":
        kind = "kept-beside"
    elif code == 0 and fname == "renumbered-theirs":
        # A stamp on our renumbered inode was written there after the
        # commit; on the inode we read, before we read it.
        if race == "pwrite" and wrec.get("ino") not in (None, ino0):
            kind = "theirs-on-top"
        else:
            kind = "renumbered-theirs"
    elif code == 0 and fname in ("theirs-on-top", "other"):
        kind = "theirs-on-top"
    else:
        kind = "other"

    # Whether the status and the message say what happened.
    if code == 0:
        if said != "silent":
            problems.append("status 0 with a message")
        if fname == "other" and race != "editor":
            problems.append("status 0, but FILE holds the other version, "
                            "not renumbered")
        if fname == "other" and race == "editor" and phase not in (
                "commit", "after", "unknown"):
            problems.append("status 0, but the editor's version, saved in "
                            "phase %s, is in FILE not renumbered" % phase)
        if fname == "theirs-on-top" and wrec.get("ino") == ino0:
            problems.append("status 0, the line was appended to the file "
                            "that was read, yet FILE holds it after the "
                            "renumbered text")
        if fname == "old":
            problems.append("status 0, but FILE was not rewritten")
    elif code == 1:
        if said in ("not-rewritten", "left-theirs", "left-theirs-kept-ours"):
            if fname != "other":
                problems.append("says FILE was left as the other program "
                                "wrote it, but FILE holds %s" % fname)
            if said == "not-rewritten" and ino_final != (ino1 if race == "editor" else ino0):
                problems.append("says not rewritten, but FILE is another inode")
        elif said == "kept-theirs":
            if fname not in ("ours-without-theirs",):
                problems.append("says the other version is kept beside, "
                                "but FILE holds %s" % fname)
        else:
            problems.append("status 1 with message %r" % said)
        for k, c in kept_contents.items():
            if c is None:
                problems.append("names %s as kept, which does not exist" % k)
            elif said == "kept-theirs" and c not in mine.values():
                problems.append("the file named as the other version is not it")
    else:
        problems.append("status %d" % code)
    if nlink_final not in (None, 1):
        problems.append("FILE has %d links" % nlink_final)

    rec = {
        "race": race, "delay_us": delay_ns / 1000, "phase": phase,
        "timed": "new-file" if from_new_file else "start",
        "seen_to_exit_us": (t_exit - wrec["t_seen"]) / 1000
        if "t_seen" in wrec else None,
        "open_phase": open_phase,
        "kind": kind, "status": code, "said": said,
        "message": norm_message(stderr, path, kept),
        "final": fname, "leftovers": leftovers, "problems": problems,
        "writer": wrec, "ino_read": ino0, "ino_final": ino_final,
        "run_us": (t_exit - t_start) / 1000,
        "writer_at_us": (wrec.get("t", t_act) - t_start) / 1000,
        "spawn_us": (t_spawned - t_start) / 1000,
        "late_fork_us": max(0, slip) / 1000, "nonce": nonce,
    }
    if kind == "mixed":
        rec["mix"] = describe_mix(final, mine, gone)
    bad = kind in ("lost", "mixed", "other") or problems or leftovers
    if bad and evs and None not in evs:
        rec["events"] = [event_line(e, pid, wpid, dirpath) for e in evs[0]]
        rec["write_events"] = [event_line(e, pid, wpid, dirpath) for e in evs[1]]
    if bad and cfg.keep:
        d = os.path.join(cfg.keep, "%s-%s-%s" % (
            os.path.basename(cfg.program), race, nonce))
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(dirpath):
            shutil.copy2(os.path.join(dirpath, f), d)
        with open(os.path.join(d, "round.json"), "w") as f:
            json.dump(rec, f, indent=1)
        rec["kept_in"] = d
    return rec, bool(bad)


# ---------------------------------------------------------------- a cell

def run_plain(cfg, texts, dirpath):
    """A run with no other writer: (spawn to exit, new file's metadata to
    its first rename), in ns; the second None when not seen."""
    path = os.path.join(dirpath, NAME)
    for f in os.listdir(dirpath):
        os.unlink(os.path.join(dirpath, f))
    with open(path, "xb") as f:
        f.write(texts.v0)
    watch = watch_new_file(dirpath, IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)
    t = time.monotonic_ns()
    pid = os.posix_spawn(cfg.program, [cfg.program, "-i", path], cfg.env)
    pidfd = os.pidfd_open(pid)
    poller = select.poll()
    poller.register(pidfd, select.POLLIN)
    t_meta = t_move = None
    while not poller.poll(0):
        seen = new_file_events(watch)
        now = time.monotonic_ns()
        if seen & IN_ATTRIB and t_meta is None:
            t_meta = now
        if seen & (IN_MOVED_FROM | IN_MOVED_TO) and t_move is None:
            t_move = now
    os.close(pidfd)
    os.close(watch)
    _, status = os.waitpid(pid, 0)
    t = time.monotonic_ns() - t
    to_move = t_move - t_meta if t_meta and t_move else None
    with open(path, "rb") as f:
        if os.waitstatus_to_exitcode(status) != 0 or f.read() != texts.r:
            raise RuntimeError("%s -i %s alone does not renumber it"
                               % (cfg.program, path))
    return t, to_move


def run_cell(cfg, texts, race, fsname, dirpath, mount_dir, seed):
    rnd = random.Random(seed)
    try:
        events = Events(mount_dir)
    except OSError as e:
        print("warning: no fanotify on %s (%s); phases are unknown"
              % (mount_dir, e), file=sys.stderr)
        events = None
    measured = [run_plain(cfg, texts, dirpath) for _ in range(cfg.calibrate)]
    plain = sorted(m[0] for m in measured)
    span = statistics.median(plain)
    moves = sorted(m[1] for m in measured if m[1] is not None)
    to_move = statistics.median(moves) if moves else span // 10
    # A third of the rounds are timed from the start, over the whole run;
    # the others from the moment the writer sees the new file get its
    # metadata, where spawning and reading no longer blur the moment: half
    # of them over what is left of the run from there (as measured in
    # earlier rounds), half over twice the time from there to the swap.
    tail = span // 3
    tails = []
    recs, bad = [], []
    for i in range(cfg.rounds):
        if len(tails) >= 10 and i % 50 == 0:
            t = sorted(tails)
            tail = t[len(t) * 9 // 10]
        from_new_file = bool(i % 3)
        if i % 3 == 1:
            delay = rnd.randint(0, int(tail * 1.1))
        elif i % 3 == 2:
            delay = rnd.randint(0, max(20_000, 2 * to_move))
        else:
            delay = rnd.randint(0, int(span * 1.3))
        rec, is_bad = one_round(cfg, texts, race, dirpath, delay,
                                from_new_file, events, rnd)
        if rec["seen_to_exit_us"] is not None:
            tails.append(int(rec["seen_to_exit_us"] * 1000))
        recs.append(rec)
        if is_bad:
            bad.append(rec)
    for f in os.listdir(dirpath):
        os.unlink(os.path.join(dirpath, f))
    if events:
        events.close()
    return {
        "race": race, "fs": fsname, "rounds": len(recs),
        "run_ms": span / 1e6, "run_ms_range": (plain[0] / 1e6, plain[-1] / 1e6),
        "tail_ms": tail / 1e6, "to_move_ms": to_move / 1e6,
        "phases_by_timing": {t: {p: sum(r["phase"] == p and r["timed"] == t
                                        for r in recs) for p in PHASES}
                             for t in ("start", "new-file")},
        "phases": {p: sum(r["phase"] == p for r in recs) for p in PHASES},
        "kinds": {k: sum(r["kind"] == k for r in recs) for k in KINDS},
        "by_phase": {p: {k: sum(r["phase"] == p and r["kind"] == k
                               for r in recs) for k in KINDS} for p in PHASES},
        "lost": sum(r["kind"] == "lost" for r in recs),
        "mixed": sum(r["kind"] == "mixed" for r in recs),
        "mismatched": sum(bool(r["problems"]) for r in recs),
        "straddled": count("%s->%s" % (r["open_phase"], r["phase"]) for r in recs
                           if r["open_phase"] != r["phase"]),
        "leftovers": sum(bool(r["leftovers"]) for r in recs),
        "messages": count(r["message"] or "(none), status %d" % r["status"]
                          for r in recs),
        "bad": bad,
    }


def count(items):
    out = {}
    for x in items:
        out[x] = out.get(x, 0) + 1
    return out


# ---------------------------------------------------------------- file systems

def sh(*cmd):
    subprocess.run(cmd, check=True)


class FileSystems:
    def __init__(self, work, wanted, ext4_mib):
        self.work, self.mounted, self.dirs = work, [], {}
        root = os.geteuid() == 0
        if "tmpfs" in wanted:
            d = os.path.join(work, "tmpfs")
            os.makedirs(d)
            if root:
                sh("mount", "-t", "tmpfs", "-o", "size=512m", "tmpfs", d)
                self.mounted.append(d)
                self.dirs["tmpfs"] = d
            else:
                d = tempfile.mkdtemp(prefix="in-place-rounds-", dir="/dev/shm")
                self.dirs["tmpfs"] = d
        if "ext4" in wanted:
            if not root:
                print("warning: not root: no ext4 on a loop device",
                      file=sys.stderr)
            else:
                img, d = os.path.join(work, "ext4.img"), os.path.join(work, "ext4")
                os.makedirs(d)
                with open(img, "wb") as f:
                    f.truncate(ext4_mib << 20)
                sh("mkfs.ext4", "-q", "-F", "-I", "128", img)
                sh("mount", "-o", "loop", img, d)
                self.mounted.append(d)
                self.dirs["ext4"] = d

    def cell_dir(self, fsname, tag):
        d = os.path.join(self.dirs[fsname], tag)
        os.makedirs(d, exist_ok=True)
        return d

    def close(self):
        for d in reversed(self.mounted):
            subprocess.run(["umount", d])
        self.mounted = []


# ---------------------------------------------------------------- report

def table(program, cells):
    head = ["race", "fs", "rounds", "run ms", "before", "read", "write",
            "commit", "after", "?"] + list(KINDS) + ["losses", "mismatched",
                                                     "leftovers"]
    rows = []
    for c in cells:
        rows.append([c["race"], c["fs"], str(c["rounds"]), "%.1f" % c["run_ms"]]
                    + [str(c["phases"][p]) for p in PHASES]
                    + [str(c["kinds"][k]) for k in KINDS]
                    + [str(c["lost"] + c["mixed"]), str(c["mismatched"]),
                       str(c["leftovers"])])
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    lines = ["| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    for r in rows:
        lines.append("| " + " | ".join(x.ljust(w) for x, w in zip(r, widths)) + " |")
    return "\n".join(lines)


def show_round(r):
    w = r["writer"]
    out = ["  %s, writer at %.0f us (%s, opened in %s; %s), run %.0f us: "
           "status %d, %s"
           % (r["race"], r["writer_at_us"], r["phase"], r["open_phase"],
              "after the run had exited" if w.get("exited_before")
              else "while it ran", r["run_us"], r["status"],
              repr(r["message"]) if r["message"] else "no message"),
           "    FILE holds: %s; outcome %s" % (r["final"], r["kind"])]
    if "ino" in w:
        out.append("    writer wrote to inode %d (read: %d, FILE now: %s), "
                   "which had %d link(s) just after"
                   % (w["ino"], r["ino_read"], r["ino_final"], w["nlink"]))
    if w.get("error"):
        out.append("    writer: " + w["error"])
    if r.get("mix"):
        out.append("    " + r["mix"])
    for p in r["problems"]:
        out.append("    report: " + p)
    if r["leftovers"]:
        out.append("    left in the directory: " + ", ".join(r["leftovers"]))
    if r.get("events"):
        out.append("    opens, creations, renames in order: "
                   + "; ".join(e for e in r["events"] if not e.startswith("pid")))
        out.append("    writes, creations, renames in order: "
                   + "; ".join(e for e in r["write_events"] if not e.startswith("pid")))
    if r.get("kept_in"):
        out.append("    copied to " + r["kept_in"])
    return "\n".join(out)


def report(program, digest, cells, shown):
    print("\n## %s\nsha256 %s\n" % (program, digest))
    print(table(program, cells))
    print()
    for c in cells:
        print("%s on %s: a plain run takes %.1f ms (%.1f-%.1f); moments drawn "
              "over 0-%.1f ms from the start, or 0-%.2f and 0-%.3f ms from "
              "the new file's metadata (%.3f ms before the swap)"
              % (c["race"], c["fs"], c["run_ms"], c["run_ms_range"][0],
                 c["run_ms_range"][1], c["run_ms"] * 1.3, c["tail_ms"] * 1.1,
                 max(0.02, 2 * c["to_move_ms"]), c["to_move_ms"]))
        for t, ph in c["phases_by_timing"].items():
            print("    timed from %s: %s" % (t, ", ".join(
                "%s %d" % kv for kv in ph.items() if kv[1])))
        print("    messages:")
        for m, n in sorted(c["messages"].items(), key=lambda x: -x[1]):
            print("    %5d  %s" % (n, m))
        if c["straddled"]:
            print("    opened FILE in one phase and wrote in the next: " + ", ".join(
                "%s %d" % kv for kv in sorted(c["straddled"].items())))
        nonzero = {p: {k: n for k, n in ks.items() if n}
                   for p, ks in c["by_phase"].items() if any(ks.values())}
        print("    by phase: " + "; ".join(
            "%s: %s" % (p, ", ".join("%s %d" % kv for kv in ks.items()))
            for p, ks in nonzero.items()))
    bad = [r for c in cells for r in c["bad"]]
    if bad:
        print("\nRounds that broke a rule (%d; the first %d of each cell):"
              % (len(bad), shown))
        for c in cells:
            for r in c["bad"][:shown]:
                print(show_round(r))


def main():
    ap = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("programs", nargs="+", metavar="PROGRAM")
    ap.add_argument("-n", "--rounds", type=int, default=1000,
                    help="rounds per race and file system (default 1000)")
    ap.add_argument("--races", default=",".join(RACES))
    ap.add_argument("--fs", default="tmpfs,ext4")
    ap.add_argument("--size-kib", type=int, default=2048,
                    help="size of the document (default 2048)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--calibrate", type=int, default=15,
                    help="plain runs that measure the span (default 15)")
    ap.add_argument("-j", "--jobs", type=int, default=1,
                    help="cells run at once, at most 4 (default 1)")
    ap.add_argument("--work", help="where to mount (default: a new "
                    "directory under /var/tmp)")
    ap.add_argument("--keep", help="copy the files of every round that broke "
                    "a rule here")
    ap.add_argument("--show", type=int, default=20,
                    help="rounds shown in full per cell (default 20)")
    ap.add_argument("--json", help="write every cell's counts and bad rounds "
                    "here")
    cfg = ap.parse_args()
    cfg.jobs = max(1, min(cfg.jobs, 4))
    cfg.lead_ns = 4_000_000     # time for the fork before the run starts
    cfg.env = dict(os.environ, LC_ALL="C")
    races = [r for r in cfg.races.split(",") if r]
    for r in races:
        if r not in RACES:
            ap.error("unknown race %r" % r)
    fss = [f for f in cfg.fs.split(",") if f]
    if cfg.keep:
        os.makedirs(cfg.keep, exist_ok=True)

    v0 = make_document(cfg.size_kib << 10, cfg.seed)
    work = cfg.work or tempfile.mkdtemp(prefix="in-place-rounds-", dir="/var/tmp")
    os.makedirs(work, exist_ok=True)
    cfg.work_dir = work
    fs = FileSystems(work, fss, max(64, 16 * (len(v0) >> 20) * 4))
    status = 0
    all_cells = {}
    try:
        print("document: %d bytes; %d rounds per cell; seed %d"
              % (len(v0), cfg.rounds, cfg.seed))
        for program in cfg.programs:
            program = os.path.abspath(program)
            with open(program, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            texts = Texts(program, v0)
            tag = hashlib.sha1(program.encode()).hexdigest()[:8]
            jobs = [(race, f) for race in races for f in fss if f in fs.dirs]
            cfg_p = argparse.Namespace(**vars(cfg))
            cfg_p.program = program
            cells = run_jobs(cfg_p, texts, jobs, fs, tag)
            report(program, digest, cells, cfg.show)
            all_cells[program] = cells
            if any(c["lost"] or c["mixed"] or c["mismatched"] or c["leftovers"]
                   or c["kinds"]["other"] for c in cells):
                status = 1
            sys.stdout.flush()
    finally:
        fs.close()
    if cfg.json:
        with open(cfg.json, "w") as f:
            json.dump(all_cells, f, indent=1)
    return status


def run_jobs(cfg, texts, jobs, fs, tag):
    args = []
    for k, (race, f) in enumerate(jobs):
        d = fs.cell_dir(f, "%s-%s" % (tag, race))
        args.append((race, f, d, fs.dirs[f], cfg.seed * 1000 + k))
    if cfg.jobs == 1:
        return [run_cell(cfg, texts, *a) for a in args]
    # Cells run in processes of their own: each has its own fanotify group
    # and tells its processes from the others' by their ids.
    running, results = {}, {}
    queue = list(enumerate(args))
    while queue or running:
        while queue and len(running) < cfg.jobs:
            k, a = queue.pop(0)
            out = os.path.join(cfg.work_dir, "%s-cell-%d.json" % (a[2][-15:].replace("/", "-"), k))
            pid = os.fork()
            if pid == 0:
                code = 0
                try:
                    res = run_cell(cfg, texts, *a)
                except BaseException as e:       # reported by the parent
                    res, code = {"error": repr(e)}, 2
                with open(out, "w") as f:
                    json.dump(res, f)
                os._exit(code)
            running[pid] = (k, out)
        pid, _ = os.wait()
        if pid not in running:
            continue
        k, out = running.pop(pid)
        try:
            with open(out) as f:
                results[k] = json.load(f)
            os.unlink(out)
        except (OSError, ValueError) as e:
            results[k] = {"error": "no result: %s" % e}
        if "error" in results[k]:
            raise RuntimeError("cell %s: %s" % (args[k][:2], results[k]["error"]))
    return [results[k] for k in range(len(args))]


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        print("in_place_rounds.py: %s" % e, file=sys.stderr)
        sys.exit(2)
