// Where a document's citations and notes are, by byte offset in its
// input, for an editor that asks about them: which note a citation
// leads to, what that note says, and why a label is left alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct NoteIndex {
  struct Note {
    size_t start = 0, end = 0;            // its marker: "[3]" or "[^3]"
    size_t text_start = 0, text_end = 0;  // the whole of it, marker and all
    std::string key;                      // what citations of it have in common
  };
  struct Citation {
    size_t start = 0, end = 0;  // "[3]" or "[^3]"
    std::string key;
    std::string left_alone;  // why its label keeps its digits, if it does
  };

  std::vector<Note> notes;          // in the order of the text
  std::vector<Citation> citations;  // in the order of the text

  // What stands at `offset`, or nullptr.
  const Citation *citation_at(size_t offset) const;
  const Note *note_at(size_t offset) const;
};
