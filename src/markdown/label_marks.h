// What a reader marks each byte of a document as, kept only for the bytes
// of labels: those are the only bytes ever asked about, and a mark for
// every byte of the document would cost as much as the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "background_call.h"

namespace markdown {

template <class Mark>
class LabelMarks {
 public:
  // `starts`: where each "[^" of `bytes` stands, in order; `length_at`
  // gives the length of the label there, 0 for none.  Every mark starts
  // as `initial`.
  // The lengths of many labels are found in runs side by side, so
  // `length_at` is called from many threads at once.
  template <class LengthAt>
  LabelMarks(const std::vector<size_t> &starts, LengthAt length_at, Mark initial) : starts_(starts) {
    size_t n = starts.size();
    std::vector<uint32_t> lengths(n);  // a label is far shorter than 4 GiB
    size_t runs = n < (size_t{1} << 16) ? 1 : processors();
    in_parallel(runs, [&](size_t p) {
      for (auto [k, end] = piece_of(n, runs, p); k < end; ++k) lengths[k] = static_cast<uint32_t>(length_at(starts[k]));
    });
    size_t total = 0;
    for (uint32_t l : lengths) total += l;
    if (total > UINT32_MAX) {
      first_wide_.resize(n + 1);
      for (size_t k = 0; k < n; ++k) first_wide_[k + 1] = first_wide_[k] + lengths[k];
    } else {
      first_.resize(n + 1);
      for (size_t k = 0; k < n; ++k) first_[k + 1] = first_[k] + lengths[k];
    }
    marks_.assign(total, initial);
  }

  // Marks the bytes of labels in [from, to).
  void mark(size_t from, size_t to, Mark m) { mark_within(from, to, m, 0, SIZE_MAX); }
  // The same, where those labels are among the labels `first` to `end`
  // (indexes of `starts`); false, marking nothing, where they are not.
  // Readers that mark labels of their own apart may do so side by side.
  bool mark_within(size_t from, size_t to, Mark m, size_t first, size_t end) {
    if (from >= to || starts_.empty()) return true;
    size_t k = first_start_after(from);
    if (k > 0 && starts_[k - 1] + length(k - 1) > from) --k;
    size_t last = first_start_after(to - 1);  // one past the last label that may be marked
    if (k < last && (k < first || last > end)) return false;
    for (; k < starts_.size() && starts_[k] < to; ++k) {
      size_t a = from > starts_[k] ? from - starts_[k] : 0;
      size_t b = std::min(length(k), to - starts_[k]);
      for (size_t i = a; i < b; ++i) marks_[first_mark(k) + i] = m;
    }
    return true;
  }
  // The mark all bytes of the label at `starts[k]` share, or `mixed`.
  Mark uniform(size_t k, Mark mixed) const {
    if (length(k) == 0) return mixed;
    Mark m = marks_[first_mark(k)];
    for (size_t i = first_mark(k) + 1; i < first_mark(k + 1); ++i)
      if (marks_[i] != m) return mixed;
    return m;
  }

 private:
  size_t first_mark(size_t k) const { return first_wide_.empty() ? first_[k] : first_wide_[k]; }
  size_t length(size_t k) const { return first_mark(k + 1) - first_mark(k); }
  size_t first_start_after(size_t at) const {
    size_t lo = 0, hi = starts_.size();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (starts_[mid] <= at)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  const std::vector<size_t> &starts_;
  // Where each label's marks begin, one more at the end: in 4 bytes, but
  // where the marks pass 4 GiB.
  std::vector<uint32_t> first_;
  std::vector<size_t> first_wide_;
  std::vector<Mark> marks_;
};

}  // namespace markdown
