#include "unified_diff.h"

#include <cstddef>
#include <vector>

#include "line_diff.h"

namespace {

constexpr size_t context = 3;

// A run of edits between two common lines: old lines [a, a_end) go, new
// lines [b, b_end) come.
struct Change {
  size_t a, a_end, b, b_end;
};

std::vector<Change> changes_of(const EditScript &script) {
  std::vector<Change> changes;
  size_t n = script.deleted.size(), m = script.inserted.size();
  for (size_t i = 0, j = 0; i < n || j < m;) {
    if (i < n && j < m && !script.deleted[i] && !script.inserted[j]) {
      ++i, ++j;
      continue;
    }
    Change c{i, i, j, j};
    while (c.a_end < n && script.deleted[c.a_end]) ++c.a_end;
    while (c.b_end < m && script.inserted[c.b_end]) ++c.b_end;
    changes.push_back(c);
    i = c.a_end, j = c.b_end;
  }
  return changes;
}

// A range as diff writes it: "START,COUNT" from 1, the count left out
// when it is 1, and an empty range named by the line before it.
std::string range(size_t start, size_t count) {
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

void line(std::string &out, char mark, std::string_view text) {
  out += mark;
  out += text;
  if (text.empty() || text.back() != '\n') out += "\n\\ No newline at end of file\n";
}

class HunkWriter {
 public:
  HunkWriter(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b, std::string &out)
      : a_(a), b_(b), out_(out) {}

  // The changes [first, last), close enough to share their context.
  void hunk(const Change *first, const Change *last) {
    size_t lead = std::min(context, first->a);
    const Change &end = last[-1];
    size_t trail = std::min(context, a_.size() - end.a_end);
    size_t a0 = first->a - lead, b0 = first->b - lead;
    size_t a1 = end.a_end + trail, b1 = end.b_end + trail;
    out_ += "@@ -" + range(a0, a1 - a0) + " +" + range(b0, b1 - b0) + " @@\n";
    size_t i = a0;
    for (const Change *c = first; c != last; ++c) {
      for (; i < c->a; ++i) line(out_, ' ', a_[i]);
      for (; i < c->a_end; ++i) line(out_, '-', a_[i]);
      for (size_t j = c->b; j < c->b_end; ++j) line(out_, '+', b_[j]);
    }
    for (; i < a1; ++i) line(out_, ' ', a_[i]);
  }

 private:
  const std::vector<std::string_view> &a_, &b_;
  std::string &out_;
};

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, std::string_view label) {
  std::vector<std::string_view> a = split_lines(before), b = split_lines(after);
  NumberedLines numbered = number_lines(a, b);
  std::vector<Change> changes = changes_of(diff_sequences(numbered.a, numbered.b));
  if (changes.empty()) return {};
  std::string out;
  out.append("--- ").append(label).append("\n+++ ").append(label).append("\n");
  HunkWriter writer(a, b, out);
  // Changes with at most twice the context between them share a hunk.
  for (size_t first = 0; first < changes.size();) {
    size_t last = first + 1;
    while (last < changes.size() && changes[last].a - changes[last - 1].a_end <= 2 * context) ++last;
    writer.hunk(&changes[first], &changes[0] + last);
    first = last;
  }
  return out;
}
