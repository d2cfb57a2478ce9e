// Rewriting a file with its renumbered text, so that no failure ever
// leaves it damaged, and no write by another program is lost.
#pragma once

#include <cstddef>

#include "document.h"
#include "temp_file.h"  // TempFile::prepare(), once before the first file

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
// stays as it was.  Warnings about it are printed after it is replaced.
int rewrite_in_place(const char *name, const InPlaceOptions &options);
