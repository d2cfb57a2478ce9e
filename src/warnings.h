// Warnings about one document, gathered during its scan and printed when
// the caller is ready, in order of line and column, in the form compilers
// use and editors read:
//
//   FILE:LINE:COLUMN: warning: MESSAGE
//   FILE:LINE:COLUMN: note: MESSAGE
//
// LINE and COLUMN count from 1, COLUMN in bytes.
//
// Of each kind of warning only the first `cap` are printed, followed by
// one line "FILE: N more warnings like the last one", as compilers cap
// their errors; the rest are only counted.  A scanner whose warnings of a
// kind come in order of position asks skip() first, so that past the cap
// it neither keeps them nor spends time on their text: memory then stays
// bounded, however many a hostile document holds.
#pragma once

#include <array>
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
  static constexpr size_t default_cap = 1000;
  // Kinds are numbered from 0 up to this, each scanner its own.
  static constexpr unsigned kinds = 8;

  // `cap` warnings of a kind are printed, 0 for all of them.
  explicit Warnings(size_t cap = default_cap) : cap_(cap == 0 ? SIZE_MAX : cap) {}

  // True when a warning of `kind`, which comes after every one of its kind
  // so far, is past the cap: it is counted, and is not to be added.  It
  // is asked once for each of a hostile document's many tokens, so it is
  // kept to a compare.
  bool skip(unsigned kind) {
    if (kept_[kind] < cap_) return false;
    ++skipped_[kind];
    ++skipped_total_;
    return true;
  }

  void warn(unsigned kind, Position at, std::string message);

  // A note attached to the last warning, such as where something was
  // first given; it is printed right after it.
  void note(Position at, std::string message);

  // Every warning, printed or not.
  size_t count() const { return list_.size() + skipped_total_; }

  // Prints the warnings on standard error, `file` naming the document.
  void print(std::string_view file);

  struct Note {
    Position at;
    std::string message;
  };
  struct Entry {
    Position at;
    unsigned kind;
    std::string message;
    std::vector<Note> notes;
  };
  // The warnings that print() prints, in the same order, for a caller
  // that shows them in its own way.
  std::vector<const Entry *> listed();

 private:
  void sort();

  size_t cap_;  // SIZE_MAX for none
  std::vector<Entry> list_;
  std::array<size_t, kinds> kept_{};     // [kind]: entries in list_
  std::array<size_t, kinds> skipped_{};  // [kind]: counted by skip() only
  size_t skipped_total_ = 0;
};

// The column of the byte at `offset` on a line that starts at `line_start`.
inline uint64_t column_of(uint64_t offset, uint64_t line_start) { return offset - line_start + 1; }

// A token as it stands in the input, for a message: printable bytes as
// they are, others escaped, and a very long one shortened in the middle.
std::string shown(std::string_view token);
