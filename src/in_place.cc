#include "in_place.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"

namespace {

// The temporary file that a fatal signal or die() must remove: the one
// that is live, if any.
TempFile *volatile live_temp;

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds off the fatal signals while the file in flight changes hands, so
// that the handler never sees a temporary file that is half registered,
// or one that has just become the original.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : fatal_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int fail(const char *name, int err) {
  say(name, ": ", strerror(err));
  return 1;
}

int refuse(const char *name, const std::string &why) {
  say(name, ": ", why);
  return 1;
}

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The file at `target` is still the one that was read, as it was read.
bool unchanged(int fd, const char *target, const struct stat &before) {
  struct stat now, at_path;
  if (fstat(fd, &now) != 0 || stat(target, &at_path) != 0) return false;
  return now.st_size == before.st_size && same_time(now.st_mtim, before.st_mtim) && at_path.st_dev == before.st_dev &&
         at_path.st_ino == before.st_ino;
}

// Makes a rename in `dir` durable.
int sync_directory(const std::string &dir) {
  Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || fsync(fd.get()) != 0) return errno;
  return 0;
}

}  // namespace

/* ---- The temporary file ---------------------------------------------------- */

void TempFile::remove_live() {
  if (TempFile *temp = live_temp) {
    unlink(temp->path_);
    live_temp = nullptr;
  }
}

void TempFile::on_fatal_signal(int sig) {
  int saved = errno;
  remove_live();
  // The handler was reset on entry (SA_RESETHAND): raised again, the
  // signal ends the process as it would have without us.
  raise(sig);
  errno = saved;
}

void TempFile::prepare() {
  before_exit = remove_live;
  for (int sig : fatal_signals) {
    struct sigaction old;
    sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  // Past a file size limit a write fails with EFBIG, which is reported
  // for that file like a full disk, instead of the signal killing the run
  // with the remaining files undone.
  struct sigaction old;
  sigaction(SIGXFSZ, nullptr, &old);
  if (old.sa_handler == SIG_DFL) signal(SIGXFSZ, SIG_IGN);
}

int TempFile::create(const std::string &target) {
  size_t slash = target.rfind('/');
  std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".renumber-notes-XXXXXX";
  if (temp.size() >= sizeof path_) return ENAMETOOLONG;
  target_ = target;
  dir_ = slash == 0 ? "/" : target.substr(0, slash);
  renamed_ = false;
  SignalsHeld held;
  memcpy(path_, temp.c_str(), temp.size() + 1);
  fd_ = mkostemp(path_, O_CLOEXEC);
  if (fd_ < 0) return errno;
  live_temp = this;
  return 0;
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
  {
    SignalsHeld held;
    if (live_temp != this) return ENOENT;
    if (rename(path_, target_.c_str()) != 0) {
      int err = errno;
      remove_live();
      return err;
    }
    live_temp = nullptr;
    renamed_ = true;
  }
  return sync_directory(dir_);
}

void TempFile::discard() {
  SignalsHeld held;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (live_temp == this) remove_live();
}

/* ---- The rewrite ------------------------------------------------------------ */

int rewrite_in_place(const char *name, Renumber renumber, bool warn) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before it
  // could be refused.
  Fd in(open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return fail(name, errno);
  struct stat before;
  if (fstat(in.get(), &before) != 0) return fail(name, errno);
  if (S_ISDIR(before.st_mode)) return fail(name, EISDIR);
  if (!S_ISREG(before.st_mode)) return refuse(name, "not a regular file; not rewritten in place");
  // A rename would leave the other names with the old text.
  if (before.st_nlink > 1)
    return refuse(name, "has " + std::to_string(before.st_nlink) + " links; not rewritten in place");
  int flags = fcntl(in.get(), F_GETFL);
  if (flags < 0 || fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(name, errno);

  // A symbolic link stays one: what is replaced is its final target, by a
  // file made beside it, so that the rename stays within one directory.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(name, nullptr), &free);
  if (!resolved) return fail(name, errno);
  std::string target = resolved.get();
  if (access(target.c_str(), W_OK) != 0) return fail(name, errno);

  TempFile temp;
  if (int err = temp.create(target)) return fail(name, err);
  // The owner and group where we may, as GNU sed does; then the mode, which
  // a change of owner may have cleared bits of.
  if (fchown(temp.fd(), before.st_uid, before.st_gid) != 0 &&
      fchown(temp.fd(), static_cast<uid_t>(-1), before.st_gid) != 0) {
    // Neither: the file becomes ours, as any rewrite of it by us would.
  }
  if (fchmod(temp.fd(), before.st_mode & 07777) != 0) return fail(name, errno);

  SameBytes comparison;
  DocumentJob job;
  job.in_fd = in.get();
  job.name = name;
  job.to = Destination{temp.fd(), false, &comparison};
  job.warn = warn;
  DocumentResult result = renumber(job);
  if (result.read_error) return fail(name, result.read_error);
  if (result.write_error) return fail(name, result.write_error);
  if (!result.changed) return 0;
  if (int err = temp.sync()) return fail(name, err);
  if (!unchanged(in.get(), target.c_str(), before)) return refuse(name, "changed while being read; not rewritten");
  if (int err = temp.keep()) return fail(name, err);
  return 0;
}
