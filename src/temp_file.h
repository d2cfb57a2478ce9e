// A new file beside the file it is to replace, which either takes that
// file's place or is removed: by discard(), by its destructor, by die()
// and by a fatal signal, for as long as its name holds it.  One may be
// live at a time.
#pragma once

#include <climits>
#include <csignal>
#include <string>

class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { discard(); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // Creates ".NAME.renumber-notes-XXXXXX" (NAME shortened if the whole
  // would be too long a name) in the directory `dir`, beside `target`.
  // `dir` must stay open while this lives.  Returns 0 or an errno.
  int create(int dir, const std::string &target);

  // Open until the object goes, whatever name the file has by then.
  int fd() const { return fd_; }
  const char *name() const { return name_; }

  // Writes it through to the disk.  Returns 0 or an errno; on failure it
  // is discarded.
  int sync();

  // Renames it over the target.  Returns 0 or an errno; on failure it is
  // discarded.
  int keep();

  // Swaps it with the target, in one step: each name then holds what the
  // other held.  What comes to the temporary name is not ours to remove
  // on a signal; a second exchange swaps back.  Returns 0 or an errno,
  // EINVAL or ENOSYS where the file system or the kernel cannot exchange.
  int exchange();

  // Leaves whatever its name holds there for good; name() still tells
  // where.
  void release();

  // Removes its name, whatever that holds.  Returns 0 or an errno.
  int remove();

  // Removes its name if that holds the new file, and closes it.
  void discard();

  // Sets up what every temporary file needs for the whole run: every
  // signal that would end the process, and die(), remove the live one
  // first.  Call once, before the first.
  static void prepare();

 private:
  static void remove_live();
  static void on_fatal_signal(int sig);
  void set_live(bool live);

  // Read by the signal handler, so kept in the object, which does not
  // move, rather than in a string that may reallocate.
  char name_[NAME_MAX + 1] = "";
  std::string target_;
  int dir_ = -1;
  int fd_ = -1;
  bool holds_new_ = false;
};

// Holds off the fatal signals while a file changes hands, so that the
// handler never sees a temporary file that is half registered, or one
// that has just become the original, and a commit that has begun is
// carried to its end.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

  // A signal that will end the process once let through has come
  // meanwhile: what it interrupted is to be undone, not finished.
  bool fatal_pending() const;

 private:
  sigset_t saved_;
};
