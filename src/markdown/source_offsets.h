// Where each byte of a text taken out of a document came from.  A reader
// copies lines out of their containers, marks and indents removed, and
// needs the document offset of any byte it finds in them.  One offset for
// each byte would cost eight times the text; held as runs of consecutive
// offsets, a line copied whole costs one run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace markdown {

class SourceOffsets {
 public:
  SourceOffsets() = default;
  SourceOffsets(const SourceOffsets &other)
      : first_source_(other.first_source_),
        more_(other.more_ && !other.more_->empty() ? std::make_unique<std::vector<Run>>(*other.more_) : nullptr),
        size_(other.size_) {}
  SourceOffsets(SourceOffsets &&) = default;
  SourceOffsets &operator=(const SourceOffsets &other) {
    if (this != &other) *this = SourceOffsets(other);
    return *this;
  }
  SourceOffsets &operator=(SourceOffsets &&) = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t operator[](size_t i) const {
    Run r = run(run_holding(i));
    return r.source + (i - r.first);
  }
  size_t front() const { return first_source_; }
  size_t back() const {
    Run r = run(runs() - 1);
    return r.source + (size_ - 1 - r.first);
  }

  void push_back(size_t source) { push_run(source, 1); }
  // `n` entries from `source` on, one byte after another.
  void push_run(size_t source, size_t n) {
    if (n == 0) return;
    if (size_ == 0) {
      first_source_ = source;
    } else if (back() + 1 != source) {
      if (!more_) more_ = std::make_unique<std::vector<Run>>();
      more_->push_back({size_, source});
    }
    size_ += n;
  }
  void pop_back() {
    --size_;
    if (more_ && !more_->empty() && more_->back().first == size_) more_->pop_back();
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
    for (size_t k = run_holding(from); k < runs() && run(k).first < to; ++k) {
      Run r = run(k);
      size_t next = k + 1 < runs() ? run(k + 1).first : size_;
      size_t start = std::max(from, r.first), end = std::min(to, next);
      f(r.source + (start - r.first), r.source + (end - r.first));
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
  size_t runs() const { return size_ == 0 ? 0 : 1 + (more_ ? more_->size() : 0); }
  Run run(size_t k) const { return k == 0 ? Run{0, first_source_} : (*more_)[k - 1]; }
  // The run that entry `i` is in.
  size_t run_holding(size_t i) const {
    if (!more_) return 0;
    auto it = std::upper_bound(more_->begin(), more_->end(), i, [](size_t k, const Run &r) { return k < r.first; });
    return static_cast<size_t>(it - more_->begin());
  }

  // The first run, which starts at entry 0, is held in place: most texts
  // are one run, and cost no allocation.  A text is held for each line
  // of a document, so the rest are held apart, and the texts of one run
  // cost one pointer for them.
  size_t first_source_ = 0;
  std::unique_ptr<std::vector<Run>> more_;
  size_t size_ = 0;
};

}  // namespace markdown
