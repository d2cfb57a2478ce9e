#include "temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include "report.h"

namespace {

// The temporary file that a fatal signal or die() must remove: the one
// whose name holds a new file, if any.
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

SignalsHeld::SignalsHeld() {
  sigset_t set = all_fatal_signals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

// One that was blocked before is not let through at the end either.
bool SignalsHeld::fatal_pending() const {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  sigset_t fatal = all_fatal_signals();
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&pending, sig) == 1 && sigismember(&fatal, sig) == 1 && sigismember(&saved_, sig) == 0) return true;
  return false;
}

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

// Called with the signals held.
void TempFile::set_live(bool live) {
  if (live)
    live_temp = this;
  else if (live_temp == this)
    live_temp = nullptr;
}

int TempFile::create(int dir, const std::string &target) {
  static const char suffix[] = ".renumber-notes-XXXXXX";
  // ".NAME" and the suffix, with NAME cut short where the whole would be
  // longer than a name may be.
  size_t keep = std::min(target.size(), NAME_MAX - 1 - (sizeof suffix - 1));
  std::string temp = "." + target.substr(0, keep) + suffix;
  target_ = target;
  dir_ = dir;
  for (int tries = 0; tries < 100; ++tries) {
    random_suffix(&temp[temp.size() - 6]);
    SignalsHeld held;
    memcpy(name_, temp.c_str(), temp.size() + 1);
    fd_ = openat(dir, name_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      holds_new_ = true;
      set_live(true);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int TempFile::sync() {
  if (fsync(fd_) == 0) return 0;
  int err = errno;
  discard();
  return err;
}

int TempFile::keep() {
  SignalsHeld held;
  if (!holds_new_) return ENOENT;
  if (renameat(dir_, name_, dir_, target_.c_str()) != 0) {
    int err = errno;
    discard();
    return err;
  }
  holds_new_ = false;
  set_live(false);
  name_[0] = '\0';
  return 0;
}

int TempFile::exchange() {
  SignalsHeld held;
  if (renameat2(dir_, name_, dir_, target_.c_str(), RENAME_EXCHANGE) != 0) return errno;
  holds_new_ = !holds_new_;
  set_live(holds_new_);
  return 0;
}

void TempFile::release() {
  SignalsHeld held;
  holds_new_ = false;
  set_live(false);
}

int TempFile::remove() {
  SignalsHeld held;
  if (name_[0] == '\0') return ENOENT;
  if (unlinkat(dir_, name_, 0) != 0) return errno;
  holds_new_ = false;
  set_live(false);
  name_[0] = '\0';
  return 0;
}

void TempFile::discard() {
  SignalsHeld held;
  if (holds_new_) remove();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}
