#include "lsp/edits.h"

#include <algorithm>

#include "line_diff.h"

namespace lsp {

// Lines kept at both ends, and in between, when both sides have as many
// lines, each line that differs on its own: renumbering changes lines in
// place, and moves notes only within their section, so that pairing the
// lines in order finds as few as a shortest diff would, in linear time.
std::vector<Edit> line_edits(std::string_view from, std::string_view to) {
  std::vector<std::string_view> a = split_lines(from), b = split_lines(to);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  auto offset = [&](size_t line) {
    return line < a.size() ? static_cast<size_t>(a[line].data() - from.data()) : from.size();
  };
  std::vector<Edit> edits;
  auto add = [&](size_t first, size_t last, size_t new_first, size_t new_last) {
    std::string text;
    for (size_t i = new_first; i < new_last; ++i) text.append(b[i]);
    if (!edits.empty() && edits.back().end == offset(first)) {
      edits.back().end = offset(last);
      edits.back().text += text;
    } else {
      edits.push_back({offset(first), offset(last), text});
    }
  };
  if (a.size() == b.size()) {
    for (size_t i = head; i < a.size() - tail; ++i)
      if (a[i] != b[i]) add(i, i + 1, i, i + 1);
  } else if (head < a.size() - tail || head < b.size() - tail) {
    add(head, a.size() - tail, head, b.size() - tail);
  }
  return edits;
}

}  // namespace lsp
