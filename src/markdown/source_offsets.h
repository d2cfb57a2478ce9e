// Where each byte of a text taken out of a document came from.  A reader
// copies lines out of their containers, marks and indents removed, and
// needs the document offset of any byte it finds in them.  One offset for
// each byte would cost eight times the text; held as runs of consecutive
// offsets, a line copied whole costs one run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace markdown {

class SourceOffsets {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t operator[](size_t i) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i, [](size_t k, const Run &r) { return k < r.first; });
    --it;
    return it->source + (i - it->first);
  }
  size_t front() const { return runs_.front().source; }
  size_t back() const { return runs_.back().source + (size_ - 1 - runs_.back().first); }

  void push_back(size_t source) { push_run(source, 1); }
  // `n` entries from `source` on, one byte after another.
  void push_run(size_t source, size_t n) {
    if (n == 0) return;
    if (size_ > 0 && back() + 1 == source) {
      size_ += n;
      return;
    }
    runs_.push_back({size_, source});
    size_ += n;
  }
  void pop_back() {
    --size_;
    if (runs_.back().first == size_) runs_.pop_back();
  }
  void set_back(size_t source) {
    pop_back();
    push_back(source);
  }
  // Entries [from, to) of `other`, added at the end.
  void append(const SourceOffsets &other, size_t from, size_t to) {
    other.for_each_run(from, to, [this](size_t a, size_t b) { push_run(a, b - a); });
  }
  // Calls f(source_from, source_to) for each run of consecutive offsets
  // that entries [from, to) map to, in order.
  template <class F>
  void for_each_run(size_t from, size_t to, F f) const {
    to = std::min(to, size_);
    if (from >= to) return;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), from, [](size_t k, const Run &r) { return k < r.first; });
    for (--it; it != runs_.end() && it->first < to; ++it) {
      size_t next = it + 1 != runs_.end() ? (it + 1)->first : size_;
      size_t start = std::max(from, it->first), end = std::min(to, next);
      f(it->source + (start - it->first), it->source + (end - it->first));
    }
  }
  void erase_front(size_t n) {
    SourceOffsets rest;
    rest.append(*this, n, size_);
    *this = std::move(rest);
  }

 private:
  struct Run {
    size_t first;   // the index of its first entry
    size_t source;  // the offset that entry holds
  };
  std::vector<Run> runs_;
  size_t size_ = 0;
};

}  // namespace markdown
