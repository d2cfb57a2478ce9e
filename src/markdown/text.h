// A Markdown document's bytes, held whole, and its lines: where each ends,
// its line end, its tabs, and the line and column of an offset.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "warnings.h"

namespace markdown {

// `s` without the line end it ends in.
inline std::string_view trim_eol(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

class Text {
 public:
  explicit Text(std::string_view bytes = {}) : bytes_(bytes) {}

  std::string_view bytes() const { return bytes_; }
  const char *data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  char operator[](size_t at) const { return bytes_[at]; }
  std::string_view substr(size_t from, size_t n = std::string_view::npos) const { return bytes_.substr(from, n); }
  // The offset of a byte of a view into the text.
  size_t offset(const char *p) const { return static_cast<size_t>(p - bytes_.data()); }

  // The end of the line that holds `from`: the offset after its newline.
  size_t line_end(size_t from) const {
    const void *nl = memchr(bytes_.data() + from, '\n', bytes_.size() - from);
    return nl ? offset(static_cast<const char *>(nl)) + 1 : bytes_.size();
  }
  // From `from` to the end of its line, without the line end.
  std::string_view line_at(size_t from) const { return trim_eol(bytes_.substr(from, line_end(from) - from)); }
  // The line end of the line that starts at `line_from`.
  std::string_view newline_of(size_t line_from) const;

  // One past the last tab of `line`, a view into the text, or 0 for none.
  size_t tab_end(std::string_view line) const;

  // The line and column of `offset`, once index_lines() has run.
  void index_lines();
  Position position(size_t offset) const;

 private:
  std::string_view bytes_;
  std::vector<size_t> line_starts_;
};

}  // namespace markdown
