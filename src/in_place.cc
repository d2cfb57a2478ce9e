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

/* ---- The temporary file in flight ---------------------------------------
 * Like a temporary file that removes itself until it is kept: from its
 * creation until the rename that keeps it, a fatal signal or a fatal error
 * removes it.  Its name lives in static storage, since the signal handler
 * may read nothing else. */

char temp_path[PATH_MAX + 64];
volatile sig_atomic_t temp_armed;

void remove_temp() {
  if (temp_armed) {
    unlink(temp_path);
    temp_armed = 0;
  }
}

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

void on_fatal_signal(int sig) {
  int saved = errno;
  remove_temp();
  // The handler was reset on entry (SA_RESETHAND): raised again, the
  // signal ends the process as it would have without us.
  raise(sig);
  errno = saved;
}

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
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes it now, for the close's own result.
  int close_now() {
    int r = close(fd_);
    fd_ = -1;
    return r;
  }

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
  return now.st_size == before.st_size && same_time(now.st_mtim, before.st_mtim) &&
         at_path.st_dev == before.st_dev && at_path.st_ino == before.st_ino;
}

// Makes a rename in `dir` durable.
int sync_directory(const std::string &dir) {
  Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || fsync(fd.get()) != 0) return errno;
  return 0;
}

}  // namespace

void prepare_in_place() {
  before_exit = remove_temp;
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
  size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".renumber-notes-XXXXXX";
  if (temp.size() >= sizeof temp_path) return fail(name, ENAMETOOLONG);

  Fd out;
  {
    SignalsHeld held;
    memcpy(temp_path, temp.c_str(), temp.size() + 1);
    out.reset(mkostemp(temp_path, O_CLOEXEC));
    if (out.get() < 0) return fail(name, errno);
    temp_armed = 1;
  }
  auto give_up = [&](int err) {
    SignalsHeld held;
    remove_temp();
    return err ? fail(name, err) : 1;
  };

  // The owner and group where we may, as GNU sed does; then the mode, which
  // a change of owner may have cleared bits of.
  if (fchown(out.get(), before.st_uid, before.st_gid) != 0 && fchown(out.get(), static_cast<uid_t>(-1), before.st_gid) != 0) {
    // Neither: the file becomes ours, as any rewrite of it by us would.
  }
  if (fchmod(out.get(), before.st_mode & 07777) != 0) return give_up(errno);

  SameBytes comparison;
  DocumentJob job;
  job.in_fd = in.get();
  job.name = name;
  job.to = Destination{out.get(), false, &comparison};
  job.warn = warn;
  DocumentResult result = renumber(job);
  if (result.read_error) return give_up(result.read_error);
  if (result.write_error) return give_up(result.write_error);
  if (!result.changed) {
    give_up(0);
    return 0;
  }
  if (fsync(out.get()) != 0) return give_up(errno);
  if (out.close_now() != 0) return give_up(errno);
  if (!unchanged(in.get(), target.c_str(), before)) {
    give_up(0);
    return refuse(name, "changed while being read; not rewritten");
  }
  {
    SignalsHeld held;
    if (rename(temp_path, target.c_str()) != 0) {
      int err = errno;
      remove_temp();
      return fail(name, err);
    }
    temp_armed = 0;
  }
  if (int err = sync_directory(dir)) return fail(name, err);
  return 0;
}
