// Rewriting a file with its renumbered text, so that no failure ever
// leaves it damaged, and no write by another program is lost.
#pragma once

#include <climits>
#include <string>

#include "document.h"

// A new file in a directory, which replaces a file there when it is kept
// and is removed otherwise: by discard(), by its destructor, by die() and
// by a fatal signal, from its creation until the rename that keeps it.
// One may be live at a time.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { discard(); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // Creates ".NAME.renumber-notes-XXXXXX" (NAME shortened if the whole
  // would be too long a name) in the directory `dir` to replace `name`
  // there.  `dir` must stay open while this lives.  Returns 0 or an errno.
  int create(int dir, const std::string &name);

  int fd() const { return fd_; }

  // Writes it through to the disk and closes it.  Returns 0 or an errno;
  // on failure it is discarded.
  int sync();

  // Syncs it if that is not done yet and renames it over the file it
  // replaces.  Returns 0 or an errno; on failure it is discarded.
  int keep();

  // Removes it, if it is still there.
  void discard();

  // Sets up what every temporary file needs for the whole run: every
  // signal that would end the process, and die(), remove the live one
  // first.  Call once, before the first.
  static void prepare();

 private:
  static void remove_live();
  static void on_fatal_signal(int sig);

  // Read by the signal handler, so kept in the object, which does not
  // move, rather than in a string that may reallocate.
  char name_[NAME_MAX + 1] = "";
  std::string target_;
  int dir_ = -1;
  int fd_ = -1;
};

// What the command line asks of a rewrite in place.
struct InPlaceOptions {
  Renumber renumber = nullptr;
  bool warn = false;
  size_t max_warnings = Warnings::default_cap;
};

// Rewrites the file `name` in place; returns the exit status for it, 0
// or 1.  The file is replaced only through a complete, synced temporary
// file in its own directory with the original's owner, mode, ACL and
// extended attributes, and only when its text changes; on any failure it
// stays as it was.  Warnings about it are printed after its rename.
int rewrite_in_place(const char *name, const InPlaceOptions &options);
