// What the server knows of one version of a document: the program's
// output for it, its warnings and where its notes are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "note_index.h"

namespace lsp {

struct Warning {
  size_t at;  // byte offset
  std::string message;
  struct Note {
    size_t at;
    std::string message;
  };
  std::vector<Note> notes;
};

struct Analysis {
  std::string output;  // the same bytes as the program's output
  std::vector<Warning> warnings;
  NoteIndex index;
  int error = 0;  // an errno, when the text could not be read
};

// Renumbers `text` as plain text or as Markdown, with warnings.
Analysis analyse(std::string_view text, bool markdown);

}  // namespace lsp
