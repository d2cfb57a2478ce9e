// A document as it is and as renumbered, from one reading of its file, and
// the diff between the two.
#pragma once

#include <string>

#include "document.h"

struct DocumentDiff {
  int read_error = 0;  // errno of a failed read or of holding the text
  std::string patch;   // empty when the document is in order
};

// Reads all of `fd`, renumbers what was read with `renumber` and diffs
// the two, under the label `label`.  The file is read once, whole, so a
// write to it meanwhile cannot make the two sides disagree.  Warnings go
// to `warnings`, if given, naming the document `name`.
DocumentDiff diff_document(int fd, Renumber renumber, const char *name, const std::string &label, Warnings *warnings);
