// The edits that turn one text into another, as an editor applies them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

// Replaces the bytes [start, end) of the old text with `text`.
struct Edit {
  size_t start, end;
  std::string text;
};

// Edits of whole lines, one for each run of lines that differ, in the
// order of the text and not overlapping: a cursor and an undo history
// outside them stay as they were.
std::vector<Edit> line_edits(std::string_view from, std::string_view to);

}  // namespace lsp
