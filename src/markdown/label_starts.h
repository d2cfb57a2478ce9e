// Where each "[^" of a Markdown document stands: the tokens that every
// label starts with, found in one pass for the readers and the plan.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace markdown {

// The offset of every "[^" in `bytes`, in order.  A "[^" inside another
// ("[^[^") is listed too.
std::vector<size_t> find_label_starts(std::string_view bytes);
// The same, scanned in `pieces` side by side.
std::vector<size_t> find_label_starts(std::string_view bytes, size_t pieces);

// Whether one of `starts`, in order, lies from `first` to `last`, both
// included.
inline bool holds_label_start(const std::vector<size_t> &starts, size_t first, size_t last) {
  auto it = std::lower_bound(starts.begin(), starts.end(), first);
  return it != starts.end() && *it <= last;
}

}  // namespace markdown
