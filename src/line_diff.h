// The shortest edit script between two sequences of lines, by Myers'
// O(ND) algorithm with the middle-snake refinement: time O((N+M)D) and
// space linear in N+M, whatever D is.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Which lines an edit script removes from the old text and which it adds
// from the new; every other line is common to both, in order.
struct EditScript {
  std::vector<bool> deleted;   // [old line]
  std::vector<bool> inserted;  // [new line]
};

// A script with the fewest deletions plus insertions that turns `a` into
// `b`.  Each change group is moved as far down as equal lines allow, so
// that a line added among copies of itself shows as added after them.
EditScript diff_sequences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);

// The lines of `text`, each with its newline; a last line without one is a
// line too, and differs from the same line with a newline.
std::vector<std::string_view> split_lines(std::string_view text);

// Numbers for the lines of both texts, equal exactly when the lines are,
// so that the comparisons of the diff are of integers.
struct NumberedLines {
  std::vector<uint32_t> a, b;
};
NumberedLines number_lines(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b);
