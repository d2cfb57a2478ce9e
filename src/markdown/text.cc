#include "markdown/text.h"

#include <algorithm>

namespace markdown {

std::string_view Text::newline_of(size_t line_from) const {
  size_t end = line_end(line_from);
  return end >= 2 && bytes_[end - 2] == '\r' ? "\r\n" : "\n";
}

size_t Text::tab_end(std::string_view line) const {
  const void *tab = memrchr(line.data(), '\t', line.size());
  return tab ? offset(static_cast<const char *>(tab)) + 1 : 0;
}

void Text::index_lines() {
  line_starts_.assign(1, 0);
  for (size_t i = 0; i < bytes_.size(); ++i)
    if (bytes_[i] == '\n') line_starts_.push_back(i + 1);
}

Position Text::position(size_t offset) const {
  size_t line =
      static_cast<size_t>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - line_starts_.begin());
  return {line, offset - line_starts_[line - 1] + 1};
}

}  // namespace markdown
