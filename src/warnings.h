// Warnings about one document, gathered during its scan and printed at its
// end, in order of line and column, in the form compilers use and editors
// read:
//
//   FILE:LINE:COLUMN: warning: MESSAGE
//   FILE:LINE:COLUMN: note: MESSAGE
//
// LINE and COLUMN count from 1, COLUMN in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Position {
  uint64_t line = 1;
  uint64_t column = 1;
};

class Warnings {
 public:
  void clear() { list_.clear(); }

  void warn(Position at, std::string message) { list_.push_back({at, std::move(message), {}}); }

  // A note attached to the last warning, such as where something was
  // first given; it is printed right after it.
  void note(Position at, std::string message) { list_.back().notes.push_back({at, std::move(message)}); }

  size_t count() const { return list_.size(); }

  // Prints every warning on standard error, `file` naming the document.
  void print(std::string_view file);

 private:
  struct Note {
    Position at;
    std::string message;
  };
  struct Entry {
    Position at;
    std::string message;
    std::vector<Note> notes;
  };
  std::vector<Entry> list_;
};

// The column of the byte at `offset` on a line that starts at `line_start`.
inline uint64_t column_of(uint64_t offset, uint64_t line_start) { return offset - line_start + 1; }

// A token as it stands in the input, for a message: printable bytes as
// they are, others escaped, and a very long one shortened in the middle.
std::string shown(std::string_view token);
