// Byte ranges of a document, [first, second): merged into a sorted list
// of disjoint ones, and looked up; and the ranges the readers hand on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace markdown {

// Bytes of the document from `start` to `end`.
struct Span {
  size_t start, end;
};

// A pipe table of pandoc's, from the start of its first line to the end
// of its last, and whether cmark-gfm reads the same lines as a table.
struct PipeTable : Span {
  bool both = false;
};

using Spans = std::vector<std::pair<size_t, size_t>>;

inline Spans merged(Spans spans) {
  std::sort(spans.begin(), spans.end());
  Spans out;
  for (const auto &s : spans) {
    if (!out.empty() && s.first <= out.back().second)
      out.back().second = std::max(out.back().second, s.second);
    else
      out.push_back(s);
  }
  return out;
}

// Whether `at` lies in one of `spans`, as merged() leaves them.
inline bool inside(const Spans &spans, size_t at) {
  auto it = std::upper_bound(spans.begin(), spans.end(), std::make_pair(at, SIZE_MAX));
  return it != spans.begin() && std::prev(it)->second > at;
}

// Looks places up in `spans`, as merged() leaves them, in the order of
// the text: each from where the one before was found.
class SpansInOrder {
 public:
  explicit SpansInOrder(const Spans &spans) : spans_(spans) {}
  bool inside(size_t at) {
    if (!started_) {
      next_ = static_cast<size_t>(std::upper_bound(spans_.begin(), spans_.end(), std::make_pair(at, SIZE_MAX)) -
                                  spans_.begin());
      if (next_ > 0) --next_;
      started_ = true;
    }
    while (next_ < spans_.size() && spans_[next_].second <= at) ++next_;
    return next_ < spans_.size() && spans_[next_].first <= at;
  }

 private:
  const Spans &spans_;
  size_t next_ = 0;
  bool started_ = false;
};

}  // namespace markdown
