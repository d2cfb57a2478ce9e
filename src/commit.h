// Putting a file's renumbered text in its place, and owning up when
// another program wrote the file meanwhile.
#pragma once

#include <string>

#include "content_hash.h"
#include "file_target.h"
#include "lazy_rewrite.h"

// The original as the run read it.
struct AsRead {
  int fd;                    // open on it, as it was read
  const FileTarget &target;  // its status as of its opening
  Digest digest;             // of every byte read
};

// Swaps the synced temporary file of `rewrite` in for the original and
// checks that what came out of the name is the original, unchanged; if
// not, swaps back.  Where the file system cannot swap, renames instead,
// with the same check before and after.  Returns the exit status, 0 or
// 1, having said what went wrong.
int commit_rewrite(const char *name, const AsRead &original, LazyRewrite &rewrite);

// Why a file that another program wrote while it was read is left alone.
extern const char changed_while_read[];

// Says `strerror(err)`, or `why`, about the file `name`; the exit status.
int file_error(const char *name, int err);
int file_refused(const char *name, const std::string &why);
