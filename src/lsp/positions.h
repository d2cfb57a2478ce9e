// Positions as the protocol counts them: a line from 0, and a character
// from 0 in the units of the encoding agreed on, UTF-16 code units unless
// the client takes UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lsp {

enum class Encoding { utf8, utf16 };

struct LinePosition {
  uint64_t line = 0;
  uint64_t character = 0;
};

// The lines of a text, to turn byte offsets into positions and back.  A
// line ends after "\n"; "\r\n" and a lone "\r" end lines for the protocol
// too, as it says.
class LineMap {
 public:
  LineMap(std::string_view text, Encoding encoding);

  LinePosition position(size_t offset) const;
  // The byte offset of a position; one past the end of its line, or of
  // the text, is taken as that end.
  size_t offset(LinePosition at) const;

 private:
  // The units from `from` up to `to` on one line.
  uint64_t units(size_t from, size_t to) const;
  size_t line_end(size_t line) const;  // before its line break

  std::string_view text_;
  Encoding encoding_;
  std::vector<size_t> starts_;
};

}  // namespace lsp
