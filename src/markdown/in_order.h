// Sorting what is mostly in order already: the readers list what they
// find as they go through the text, and only a few items, such as those
// of a note read after what follows it, come out of order.
#pragma once

#include <algorithm>
#include <vector>

namespace markdown {

// Sorts [first, last) by `less`, after one pass that finds it in order.
template <class It, class Less>
void put_in_order(It first, It last, Less less) {
  if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
}

// Puts the items of `v` from `from` on in order, and merges them with
// those before, which are in order already.
template <class T, class A, class Less>
void merge_tail(std::vector<T, A> &v, size_t from, Less less) {
  auto middle = v.begin() + static_cast<long>(from);
  put_in_order(middle, v.end(), less);
  std::inplace_merge(v.begin(), middle, v.end(), less);
}

}  // namespace markdown
