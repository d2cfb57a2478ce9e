// Renumbering one document: what the command line asks of a scanner.
#pragma once

#include <cstddef>

#include "content_hash.h"
#include "output.h"
#include "warnings.h"

struct NoteIndex;

struct DocumentJob {
  int in_fd = STDIN_FILENO;
  const char *name = "standard input";  // for messages and warnings
  Destination to;
  // Where to gather warnings about the document, or nullptr for none; the
  // caller prints them when it is ready.
  Warnings *warnings = nullptr;
  // Given every byte read, or nullptr.
  ContentHash *read_digest = nullptr;
  // Where to record the citations and notes, or nullptr.
  NoteIndex *index = nullptr;
};

struct DocumentResult {
  int read_error = 0;    // errno of a failed read; the output is then incomplete
  int write_error = 0;   // errno of a failed write to a file
  bool changed = false;  // the output differs from the input (with to.compare)
};

// Each starts afresh, scans the whole input to the destination and, when
// the whole input was read, writes what was held back for the end.

// Plain text citing "[n]", with an "@footnote:" note section.
DocumentResult renumber_text(const DocumentJob &job);
// Markdown footnotes "[^n]", held whole.
DocumentResult renumber_markdown(const DocumentJob &job);

using Renumber = DocumentResult (*)(const DocumentJob &);
