#include "in_place.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "report.h"
#include "write_all.h"

namespace {

// The temporary file that a fatal signal or die() must remove: the one
// that is live, if any.
TempFile *volatile live_temp;

// Every signal whose default action ends the process.  SIGXFSZ is not
// among them: past a file size limit a write fails with EFBIG, which is
// reported for that file like a full disk, instead.  SIGKILL and SIGSTOP
// cannot be caught.
const int fatal_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                             SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR,  SIGSYS};

sigset_t all_fatal_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : fatal_signals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// Holds off the fatal signals while the file in flight changes hands, so
// that the handler never sees a temporary file that is half registered,
// or one that has just become the original.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = all_fatal_signals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Six letters or digits, drawn afresh for each try of a name.
void random_suffix(char *out) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned long fallback = static_cast<unsigned long>(getpid()) * 2654435761u;
    for (unsigned char &b : bytes)
      b = static_cast<unsigned char>((fallback = fallback * 6364136223846793005u + 1) >> 56);
  }
  for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
}

}  // namespace

/* ---- The temporary file -------------------------------------------------- */

void TempFile::remove_live() {
  if (TempFile *temp = live_temp) {
    unlinkat(temp->dir_, temp->name_, 0);
    live_temp = nullptr;
  }
}

void TempFile::on_fatal_signal(int sig) {
  int saved = errno;
  remove_live();
  // The handler was reset on entry (SA_RESETHAND): raised again once the
  // handler returns and the signal is unblocked, it ends the process as
  // it would have without us.
  raise(sig);
  errno = saved;
}

void TempFile::prepare() {
  before_exit = remove_live;
  sigset_t set = all_fatal_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!sigismember(&set, sig)) continue;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the caller chose to ignore stays ignored, and one that has
    // a handler already, such as a sanitizer's, keeps it.
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_mask = set;
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  struct sigaction old;
  sigaction(SIGXFSZ, nullptr, &old);
  if (old.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
}

int TempFile::create(int dir, const std::string &name) {
  static const char suffix[] = ".renumber-notes-XXXXXX";
  // ".NAME" and the suffix, with NAME cut short where the whole would be
  // longer than a name may be.
  size_t keep = std::min(name.size(), NAME_MAX - 1 - (sizeof suffix - 1));
  std::string temp = "." + name.substr(0, keep) + suffix;
  target_ = name;
  dir_ = dir;
  for (int tries = 0; tries < 100; ++tries) {
    random_suffix(&temp[temp.size() - 6]);
    SignalsHeld held;
    memcpy(name_, temp.c_str(), temp.size() + 1);
    fd_ = openat(dir, name_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      live_temp = this;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TempFile::sync() {
  if (fd_ < 0) return 0;
  int err = fsync(fd_) != 0 ? errno : 0;
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err != 0) discard();
  return err;
}

int TempFile::keep() {
  if (int err = sync()) return err;
  SignalsHeld held;
  if (live_temp != this) return ENOENT;
  if (renameat(dir_, name_, dir_, target_.c_str()) != 0) {
    int err = errno;
    remove_live();
    return err;
  }
  live_temp = nullptr;
  return 0;
}

void TempFile::discard() {
  SignalsHeld held;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (live_temp == this) remove_live();
}

/* ---- The file to rewrite ------------------------------------------------- */

namespace {

// The file a name leads to, reached through its directory: the name's
// symbolic links are followed one step at a time, so that a path of any
// length that can be opened can be rewritten, and the link stays a link.
struct Target {
  Fd dir;
  bool dir_syncable = false;  // opened for reading, as fsync needs
  std::string name;           // in dir, not a symbolic link
  struct stat st {};
};

// Opens the directory `path` (relative to `at`) as well as the user may:
// for reading where that is allowed, and else only as a place.
int open_directory(int at, const std::string &path, Target &t) {
  int fd = openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  t.dir_syncable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  t.dir.reset(fd);
  return 0;
}

int resolve(const char *name, Target &t) {
  std::string path = name;
  Fd base(AT_FDCWD);
  int at = AT_FDCWD;
  for (int links = 0;; ++links) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    t.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (t.name.empty() || t.name == "." || t.name == "..") return EISDIR;
    if (int err = open_directory(at, dir, t)) return err;
    if (fstatat(t.dir.get(), t.name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(t.st.st_mode)) return 0;
    if (links == 40) return ELOOP;
    std::vector<char> link(static_cast<size_t>(t.st.st_size > 0 ? t.st.st_size : PATH_MAX) + 1);
    ssize_t n = readlinkat(t.dir.get(), t.name.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == link.size()) return ENAMETOOLONG;
    path.assign(link.data(), static_cast<size_t>(n));
    // A relative link is read from the link's own directory.
    base.reset(dup(t.dir.get()));
    if (base.get() < 0) return errno;
    at = base.get();
  }
}

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The open file is as it was when it was read: same size, mtime and
// ctime.  A rewrite that keeps the size and restores the mtime still
// moves the ctime.
bool same_content_times(int fd, const struct stat &before) {
  struct stat now;
  return fstat(fd, &now) == 0 && now.st_size == before.st_size && same_time(now.st_mtim, before.st_mtim) &&
         same_time(now.st_ctim, before.st_ctim);
}

// The name still leads to the file that was read, as it was read.
bool unchanged(int fd, const Target &t) {
  struct stat at_name;
  return same_content_times(fd, t.st) && fstatat(t.dir.get(), t.name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         at_name.st_dev == t.st.st_dev && at_name.st_ino == t.st.st_ino;
}

// Copies `n` bytes from the start of `from` to `to`, where `to` stands.
int copy_prefix(int from, int to, uint64_t n) {
  loff_t in_at = 0;
  while (n > 0) {
    ssize_t k = copy_file_range(from, &in_at, to, nullptr, n, 0);
    if (k > 0) {
      n -= static_cast<uint64_t>(k);
      continue;
    }
    if (k == 0) return EIO;  // the file is shorter than it was
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // No copy in the kernel between these two: read and write.
    std::unique_ptr<char[]> buf(new char[1 << 16]);
    while (n > 0) {
      ssize_t r = pread(from, buf.get(), std::min<uint64_t>(n, 1 << 16), in_at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r == 0 ? EIO : errno;
      if (!write_all(to, buf.get(), static_cast<size_t>(r))) return errno;
      in_at += r;
      n -= static_cast<uint64_t>(r);
    }
  }
  return 0;
}

}  // namespace

/* ---- Metadata ------------------------------------------------------------ */

namespace {

// What copying the original's metadata onto the new file came to.
struct MetadataCopy {
  std::string refusal;            // set when the file must not be replaced
  std::vector<std::string> lost;  // user attributes that were not kept, and why
};

// The original's extended attribute names, NUL-separated; empty where the
// file system has none.
int attribute_names(int fd, std::vector<char> &names) {
  for (;;) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<size_t>(n));
    if (n == 0) return 0;
    n = flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
}

int copy_attribute(int from, int to, const char *name) {
  std::vector<char> value;
  for (;;) {
    ssize_t n = fgetxattr(from, name, nullptr, 0);
    if (n < 0) return errno;
    value.resize(static_cast<size_t>(n));
    n = fgetxattr(from, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  return fsetxattr(to, name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// Owner and group where we may, as GNU sed does; the permission bits, with
// setuid and setgid kept only by root; then every extended attribute, the
// ACL among them.  The group bits of a file with an ACL are its mask, and
// setting the ACL sets them again, so the group gains nothing.  A group
// that could not be kept gets no more than everybody else.
MetadataCopy copy_metadata(int from, const struct stat &st, int to) {
  MetadataCopy result;
  bool group_kept = fchown(to, st.st_uid, st.st_gid) == 0 || fchown(to, static_cast<uid_t>(-1), st.st_gid) == 0;
  mode_t mode = st.st_mode & 07777;
  if (geteuid() != 0) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
  if (!group_kept) mode &= static_cast<mode_t>(~(S_IRWXG & ~((mode & S_IRWXO) << 3)));
  if (fchmod(to, mode) != 0) {
    result.refusal = std::string("cannot set its permissions: ") + strerror(errno) + "; not rewritten in place";
    return result;
  }
  std::vector<char> names;
  if (int err = attribute_names(from, names)) {
    result.refusal = std::string("cannot list its extended attributes: ") + strerror(err) + "; not rewritten in place";
    return result;
  }
  for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
    const char *name = names.data() + at;
    int err = copy_attribute(from, to, name);
    if (err == 0 || err == ENODATA) continue;  // ENODATA: removed meanwhile
    std::string what = strcmp(name, "system.posix_acl_access") == 0 ? std::string("its ACL")
                                                                    : "its extended attribute " + quoted_name(name);
    if (strncmp(name, "user.", 5) == 0) {
      result.lost.push_back(what + " is not kept: " + strerror(err));
      continue;
    }
    result.refusal = "cannot copy " + what + ": " + strerror(err) + "; not rewritten in place";
    return result;
  }
  return result;
}

/* ---- The new text, written only where it differs ------------------------- */

// Takes the renumbered text and compares it with the original as it
// comes.  Only at the first byte that differs is the temporary file made:
// the original's metadata goes on it, the identical part of the text is
// copied from the original, and the rest is written as it comes.  A file
// already in order is never written, and needs no free space at all.
class LazyRewrite final : public ByteSink {
 public:
  LazyRewrite(int original, const Target &target) : original_(original), target_(target) {}

  int take(const char *p, size_t n) override {
    if (!started_) {
      if (same_as_original(p, n)) {
        offset_ += n;
        return 0;
      }
      if (int err = start()) return err;
    }
    if (!write_all(temp_.fd(), p, n)) return errno;
    offset_ += n;
    return 0;
  }

  // After the last byte: a text shorter than the original differs too.
  int finish() {
    if (!started_ && offset_ != static_cast<uint64_t>(target_.st.st_size)) return start();
    return 0;
  }

  bool changed() const { return started_; }
  TempFile &temp() { return temp_; }
  const MetadataCopy &metadata() const { return metadata_; }

 private:
  static constexpr size_t piece = 1 << 16;

  bool same_as_original(const char *p, size_t n) {
    if (!scratch_) scratch_.reset(new char[piece]);
    for (size_t done = 0; done < n;) {
      size_t k = std::min(n - done, piece);
      ssize_t r = pread(original_, scratch_.get(), k, static_cast<off_t>(offset_ + done));
      if (r < 0 && errno == EINTR) continue;
      if (r != static_cast<ssize_t>(k) || memcmp(scratch_.get(), p + done, k) != 0) return false;
      done += k;
    }
    return true;
  }

  int start() {
    started_ = true;
    if (int err = temp_.create(target_.dir.get(), target_.name)) return err;
    metadata_ = copy_metadata(original_, target_.st, temp_.fd());
    if (!metadata_.refusal.empty()) return EPERM;
    return copy_prefix(original_, temp_.fd(), offset_);
  }

  int original_;
  const Target &target_;
  TempFile temp_;
  MetadataCopy metadata_;
  bool started_ = false;
  uint64_t offset_ = 0;  // bytes taken so far
  std::unique_ptr<char[]> scratch_;
};

/* ---- The rewrite --------------------------------------------------------- */

int fail(const char *name, int err) {
  say_about(name, strerror(err));
  return 1;
}

int refuse(const char *name, const std::string &why) {
  say_about(name, why);
  return 1;
}

// Makes the renames in the directory durable.  A directory the user may
// not read cannot be opened to sync it; the rename is done all the same,
// as with sed -i, and a file system that cannot sync a directory says so
// with EINVAL.
int sync_directory(const Target &t) {
  if (!t.dir_syncable || fsync(t.dir.get()) == 0 || errno == EINVAL) return 0;
  return errno;
}

// Another program wrote the old file after it was last checked and before
// the rename took it away: its version is the one that counts, so it goes
// back, through a temporary file of its own.
int put_back_other_change(const char *name, int old_file, const Target &t) {
  struct stat now;
  if (fstat(old_file, &now) != 0) return fail(name, errno);
  TempFile temp;
  int err = temp.create(t.dir.get(), t.name);
  MetadataCopy metadata;
  if (err == 0) {
    metadata = copy_metadata(old_file, now, temp.fd());
    if (!metadata.refusal.empty()) err = EPERM;
  }
  if (err == 0) err = copy_prefix(old_file, temp.fd(), static_cast<uint64_t>(now.st_size));
  if (err == 0) err = temp.keep();
  if (err == 0) err = sync_directory(t);
  if (err != 0)
    return refuse(name, std::string("changed while being rewritten, and the other change could not be put back: ") +
                            (metadata.refusal.empty() ? strerror(err) : metadata.refusal));
  return refuse(name, "changed while being rewritten; kept the other change");
}

// From the scanned document to the replaced file; the exit status.
int replace(const char *name, int in, const Target &t, LazyRewrite &sink, const DocumentResult &result) {
  if (result.read_error) return fail(name, result.read_error);
  if (!sink.metadata().refusal.empty()) return refuse(name, sink.metadata().refusal);
  if (result.write_error) return fail(name, result.write_error);
  if (int err = sink.finish())
    return sink.metadata().refusal.empty() ? fail(name, err) : refuse(name, sink.metadata().refusal);
  if (!sink.changed()) return 0;
  for (const std::string &lost : sink.metadata().lost) say_about(name, "warning: ", lost);
  if (int err = sink.temp().sync()) return fail(name, err);
  if (!unchanged(in, t)) return refuse(name, "changed while being read; not rewritten");
  if (int err = sink.temp().keep()) return fail(name, err);
  // The old file is still open: a write that landed after the check above
  // shows in its size or mtime.  (Its ctime moved with the rename, which
  // took its last link.)
  struct stat after;
  if (fstat(in, &after) == 0 && (after.st_size != t.st.st_size || !same_time(after.st_mtim, t.st.st_mtim)))
    return put_back_other_change(name, in, t);
  if (int err = sync_directory(t)) {
    say_about(name, "rewritten, but the directory could not be synced: ", strerror(err));
    return 1;
  }
  return 0;
}

}  // namespace

int rewrite_in_place(const char *name, const InPlaceOptions &options) {
  Target t;
  if (int err = resolve(name, t)) return fail(name, err);
  if (S_ISDIR(t.st.st_mode)) return fail(name, EISDIR);
  if (!S_ISREG(t.st.st_mode)) return refuse(name, "not a regular file; not rewritten in place");
  // A rename would leave the other names with the old text.
  if (t.st.st_nlink > 1) return refuse(name, "has " + std::to_string(t.st.st_nlink) + " links; not rewritten in place");
  if (faccessat(t.dir.get(), t.name.c_str(), W_OK, 0) != 0) return fail(name, errno);
  // Without O_NONBLOCK, a FIFO put in its place meanwhile would wait for a
  // writer before it could be refused.
  Fd in(openat(t.dir.get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return fail(name, errno);
  struct stat opened;
  if (fstat(in.get(), &opened) != 0) return fail(name, errno);
  if (opened.st_dev != t.st.st_dev || opened.st_ino != t.st.st_ino || !S_ISREG(opened.st_mode))
    return refuse(name, "changed while being read; not rewritten");
  t.st = opened;
  int flags = fcntl(in.get(), F_GETFL);
  if (flags < 0 || fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(name, errno);

  LazyRewrite sink(in.get(), t);
  Warnings warnings(options.max_warnings);
  DocumentJob job;
  job.in_fd = in.get();
  job.name = name;
  job.to = Destination{-1, false, nullptr, &sink};
  if (options.warn) job.warnings = &warnings;
  DocumentResult result = options.renumber(job);
  int status = replace(name, in.get(), t, sink, result);
  // Only now, with the file done: a failed write here, or the signal of a
  // reader gone away, can no longer leave a temporary file behind.
  if (options.warn && result.read_error == 0) warnings.print(name);
  return status;
}
