#include "commit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "report.h"
#include "temp_file.h"

namespace {

const char left_to_them[] = "changed while being rewritten; left as the other program wrote it";

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The entry `entry` of the target's directory is the file `st` describes.
bool holds_file(const FileTarget &t, const char *entry, const struct stat &st) {
  struct stat now;
  return fstatat(t.dir.get(), entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, st);
}

// The cheap look before anything changes hands: the name still leads to
// the file that was read, with the same size, mtime and ctime.  A rewrite
// that keeps the size and restores the mtime still moves the ctime.
bool looks_as_read(const AsRead &original) {
  const struct stat &st = original.target.st;
  struct stat now;
  return fstat(original.fd, &now) == 0 && now.st_size == st.st_size && same_time(now.st_mtim, st.st_mtim) &&
         same_time(now.st_ctim, st.st_ctim) && holds_file(original.target, original.target.name.c_str(), st);
}

// The original holds the very text that was read, as of the end of the
// check.  Times are not enough: where they count whole seconds, a rewrite
// within the second leaves them as they were; so the text is read again.
// But a write may land during that read, in a part already read: the
// mtime is looked at after it, and from wait_past_mtime() on, every write
// moves it.  (The ctime moves when the file is renamed, so it is not
// compared.)
bool holds_what_was_read(const AsRead &original, FileDigester &digester) {
  struct stat now;
  Digest digest;
  return digester.digest(original.fd, digest) == 0 && digest == original.digest && fstat(original.fd, &now) == 0 &&
         same_time(now.st_mtim, original.target.st.st_mtim);
}

bool later(const timespec &a, const timespec &b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A write stamps a file with the time of the kernel's coarse clock, cut
// to what the file system keeps, whole seconds on some; a write in the
// same tick as the last one leaves the mtime as it was.  So the checks
// start only once that clock has passed the file's mtime: a stamp of
// whole seconds is taken to stand for all of its second.  That is a wait
// of a tick at most, and of up to a second where stamps count seconds
// and the file was written within the last one.  An mtime far in the
// future, as `touch -d` can set, needs no wait: any write moves it back.
void wait_past_mtime(const timespec &mtime) {
  timespec last = mtime;
  if (last.tv_nsec == 0) last = {mtime.tv_sec, 999999999};
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (later(now, last) || last.tv_sec > now.tv_sec + 1) return;
    long ns = (last.tv_sec - now.tv_sec) * 1000000000L + (last.tv_nsec - now.tv_nsec);
    timespec pause = {0, std::min(std::max(ns, 1000000L), 999999999L)};
    nanosleep(&pause, nullptr);
  }
}

std::string where(const FileTarget &t, const TempFile &temp) { return quoted_name(path_in_directory(t, temp.name())); }

int synced(const char *name, const FileTarget &t) {
  if (int err = sync_directory(t)) {
    say_about(name, "rewritten, but the directory could not be synced: ", strerror(err));
    return 1;
  }
  return 0;
}

// After the exchange came out with something other than the original as
// it was read: that goes back to its name, with every write it received.
// The renumbered text is removed, unless it was written to meanwhile too.
int give_back(const char *name, const FileTarget &t, LazyRewrite &rewrite, FileDigester &digester) {
  TempFile &temp = rewrite.temp();
  if (int err = temp.exchange()) {
    temp.release();
    return file_refused(name,
                        std::string("changed while being rewritten, and the other version could not be put back: ") +
                            strerror(err) + "; it is kept as " + where(t, temp));
  }
  struct stat ours;
  Digest now;
  bool untouched = fstat(temp.fd(), &ours) == 0 && holds_file(t, temp.name(), ours) &&
                   digester.digest(temp.fd(), now) == 0 && now == rewrite.digest();
  if (untouched) {
    temp.discard();
    sync_directory(t);
    return file_refused(name, left_to_them);
  }
  temp.release();
  sync_directory(t);
  return file_refused(
      name, std::string(left_to_them) + "; the renumbered text, written to meanwhile, is kept as " + where(t, temp));
}

// The temporary name holds what came out of the target's: done if that
// is the original as it was read.
int settle_exchange(const char *name, const AsRead &original, LazyRewrite &rewrite, FileDigester &digester,
                    const SignalsHeld &held) {
  const FileTarget &t = original.target;
  TempFile &temp = rewrite.temp();
  if (!holds_file(t, temp.name(), t.st) || !holds_what_was_read(original, digester))
    return give_back(name, t, rewrite, digester);
  // The exchange is made durable while it can still be undone: the old
  // file's name goes last, and a crash before that leaves it behind, whole.
  int sync_error = sync_directory(t);
  // A signal that came during the check or the sync ends the run as it
  // would have before them: the original goes back, and the signal is let
  // through.
  if (held.fatal_pending() && temp.exchange() == 0) {
    temp.discard();
    sync_directory(t);
    return 1;
  }
  if (int err = temp.remove()) {
    temp.release();
    say_about(name, "rewritten, but its old text could not be removed from " + where(t, temp) + ": ", strerror(err));
    return 1;
  }
  if (sync_error) {
    say_about(name, "rewritten, but the directory could not be synced: ", strerror(sync_error));
    return 1;
  }
  return 0;
}

// The old file, renamed away, changed after the check before the rename:
// its text is kept beside, under a name of its own.
int keep_theirs_beside(const char *name, const AsRead &original) {
  const FileTarget &t = original.target;
  TempFile theirs;
  struct stat now;
  std::unique_ptr<char[]> scratch;
  int err = fstat(original.fd, &now) != 0 ? errno : theirs.create(t.dir.get(), t.name);
  if (err == 0) err = copy_from_start(original.fd, theirs.fd(), static_cast<uint64_t>(now.st_size), scratch);
  MetadataCopy metadata;
  if (err == 0) metadata = copy_metadata(original.fd, now, theirs.fd());
  if (err == 0 && metadata.refusal.empty()) err = theirs.sync();
  if (err != 0 || !metadata.refusal.empty())
    return file_refused(name, std::string("changed while being rewritten, and the other version could not be kept: ") +
                                  (err != 0 ? strerror(err) : metadata.refusal));
  theirs.release();
  sync_directory(t);
  return file_refused(name, "changed while being rewritten; the other version is kept as " + where(t, theirs));
}

// Where the file system cannot exchange: the content is checked before
// the rename as well as after it.
int commit_by_rename(const char *name, const AsRead &original, LazyRewrite &rewrite, FileDigester &digester,
                     const SignalsHeld &held) {
  if (!holds_file(original.target, original.target.name.c_str(), original.target.st) ||
      !holds_what_was_read(original, digester))
    return file_refused(name, changed_while_read);
  if (held.fatal_pending()) return 1;
  if (int err = rewrite.temp().keep()) return file_error(name, err);
  if (!holds_what_was_read(original, digester)) return keep_theirs_beside(name, original);
  return synced(name, original.target);
}

}  // namespace

const char changed_while_read[] = "changed while being read; not rewritten";

int file_error(const char *name, int err) {
  say_about(name, strerror(err));
  return 1;
}

int file_refused(const char *name, const std::string &why) {
  say_about(name, why);
  return 1;
}

// From the exchange on, the fatal signals wait until the outcome is
// settled, and the room to check it is taken before: a commit that has
// begun is carried to its end, and only messages about an end already
// reached allocate.  A signal that comes meanwhile undoes the commit
// where it still can, and then ends the run.
int commit_rewrite(const char *name, const AsRead &original, LazyRewrite &rewrite) {
  FileDigester digester;
  if (!looks_as_read(original)) return file_refused(name, changed_while_read);
  wait_past_mtime(original.target.st.st_mtim);
  SignalsHeld held;
  if (held.fatal_pending()) return 1;
  int err = rewrite.temp().exchange();
  if (err == 0) return settle_exchange(name, original, rewrite, digester, held);
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
    return commit_by_rename(name, original, rewrite, digester, held);
  return file_error(name, err);
}
