// Rewriting a file with its renumbered text, so that no failure ever
// leaves it damaged.
#pragma once

#include <climits>
#include <string>

#include "document.h"

// A new file beside a target, which replaces the target when it is kept
// and is removed otherwise: by discard(), by its destructor, by die() and
// by a fatal signal, from its creation until the rename that keeps it.
// One may be live at a time.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { discard(); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // Creates ".NAME.renumber-notes-XXXXXX" in the directory of `target`, a
  // path with no symbolic link left to resolve.  Returns 0 or an errno.
  int create(const std::string &target);

  int fd() const { return fd_; }

  // Writes it through to the disk and closes it.  Returns 0 or an errno;
  // on failure it is discarded.
  int sync();

  // Syncs it if that is not done yet, renames it over the target and
  // syncs the directory, which makes the rename durable.  Returns 0 or an
  // errno; renamed() tells whether the target was replaced.
  int keep();
  bool renamed() const { return renamed_; }

  // Removes it, if it is still there.
  void discard();

  // Sets up what every temporary file needs for the whole run: fatal
  // signals and die() remove the live one.  Call once, before the first.
  static void prepare();

 private:
  static void remove_live();
  static void on_fatal_signal(int sig);

  // Read by the signal handler, so kept in the object, which does not
  // move, rather than in a string that may reallocate.
  char path_[PATH_MAX + 64] = "";
  std::string target_;
  std::string dir_;
  int fd_ = -1;
  bool renamed_ = false;
};

// Sets up what rewriting needs for the whole run; see TempFile::prepare().
inline void prepare_in_place() { TempFile::prepare(); }

// Rewrites the file `name` in place with `renumber`; returns the exit
// status for it, 0 or 1.  The file is replaced only through a complete,
// synced temporary file in its own directory, and only when its text
// changes; on any failure it stays as it was.
int rewrite_in_place(const char *name, Renumber renumber, bool warn);
