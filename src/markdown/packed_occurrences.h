// Occurrences of labels in the order of the text, held for every label of
// a document.  Nearly all of them stand at a label's start, one there,
// and say little more than what they are and how long: those are packed
// into four bytes at the place of their start among the label starts.
// Only the rest are held in full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "fill_in_runs.h"

namespace markdown {

// `Form` packs an occurrence: `uint32_t pack(const T &) const` gives 0 for
// one it cannot pack, and `T unpack(uint32_t code, size_t at) const`
// gives back the one packed at `at`.  T has a member `at`.
template <class T, class Form>
class PackedOccurrences {
 public:
  PackedOccurrences() = default;
  // For the occurrences among `starts`, every label start in order, whose
  // items must outlive the list.
  PackedOccurrences(const std::vector<size_t> &starts, Form form)
      : starts_(starts.data()), form_(std::move(form)), packed_(starts.size()) {}

  class Adder;
  class const_iterator;
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, packed_.size(), apart_.size()}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T back() const;

  // The occurrences from `from` on, in the order of the text.
  const_iterator from(size_t from) const {
    auto k = std::lower_bound(starts_, starts_ + packed_.size(), from) - starts_;
    return {this, static_cast<size_t>(k), first_apart_from(from)};
  }
  // How many stand from `from` to before `to`.
  size_t count(size_t from, size_t to) const {
    size_t n = 0;
    for (const_iterator it = this->from(from); it != end() && it.at() < to; it.skip()) ++n;
    return n;
  }

  // Whether one stands at label start `k`, where `apart` is a place among
  // those held in full no later than its own, which it moves on.  Of the
  // packed ones, only the one at `k` is looked at: a run that adds over
  // its own label starts may ask, side by side with others.
  bool holds_at_start(size_t k, size_t &apart) const {
    if (packed_[k] != 0) return true;
    while (apart < apart_.size() && apart_[apart].at < starts_[k]) ++apart;
    return apart < apart_.size() && apart_[apart].at == starts_[k];
  }
  // The first held in full from `from` on.
  size_t first_apart_from(size_t from) const {
    return static_cast<size_t>(
        std::lower_bound(apart_.begin(), apart_.end(), from, [](const T &o, size_t at) { return o.at < at; }) -
        apart_.begin());
  }

  // The form, which may take what it packs by while no runs add.
  Form &form() { return form_; }

  // Takes what adders of runs of the text side by side hold apart, in the
  // order of the runs.
  void take(std::vector<Adder> &adders);
  // Calls f(T &) for each occurrence in order; what it changes stays.
  template <class F>
  void update(F f) {
    update(std::vector<Span>{{0, SIZE_MAX}}, [&](T &o, size_t) { f(o); });
  }
  // Calls f(T &, k) for each occurrence within spans[k], each from `from`
  // to before `to`, the spans in order and apart.
  struct Span {
    size_t from, to;
  };
  template <class F>
  void update(const std::vector<Span> &spans, F f);

 private:
  friend class Adder;
  bool packed_first(size_t k, size_t j) const {
    return k < packed_.size() && (j == apart_.size() || starts_[k] <= apart_[j].at);
  }
  size_t next_packed(size_t k) const {
    while (k < packed_.size() && packed_[k] == 0) ++k;
    return k;
  }
  void add_apart(RunList<T> &&more);

  const size_t *starts_ = nullptr;
  Form form_;
  std::vector<uint32_t> packed_;  // by label start; 0 where none is packed
  RunList<T> apart_;              // by `at`; where both, the packed one first
  size_t size_ = 0;
};

// Adds occurrences in the order of the text, as one run of it does.  An
// occurrence packs where it stands at a label start that holds no other.
template <class T, class Form>
class PackedOccurrences<T, Form>::Adder {
 public:
  explicit Adder(PackedOccurrences &list) : list_(&list) {}
  void push_back(const T &o) {
    ++added_;
    const size_t *starts = list_->starts_;
    size_t n = list_->packed_.size();
    if (next_ > 0 && o.at <= starts[next_ - 1])  // out of order: found afresh
      next_ = static_cast<size_t>(std::lower_bound(starts, starts + n, o.at) - starts);
    // Runs go forward over the label starts, mostly a few at a time.
    for (size_t steps = 0; next_ < n && starts[next_] < o.at; ++next_)
      if (++steps == 16) {
        next_ = static_cast<size_t>(std::lower_bound(starts + next_, starts + n, o.at) - starts);
        break;
      }
    bool first_here = next_ < n && starts[next_] == o.at && list_->packed_[next_] == 0 &&
                      !(has_last_ && last_at_ == o.at) && !held_apart_at(o.at);
    uint32_t code = first_here ? list_->form_.pack(o) : 0;
    has_last_ = true, last_at_ = o.at;
    if (code != 0) {
      list_->packed_[next_] = code;
      return;
    }
    apart_.push_back(o);
  }

 private:
  friend class PackedOccurrences;
  // Whether the list holds one in full at `at` from an earlier adder:
  // one added after it there comes after it, so is held in full too.
  bool held_apart_at(size_t at) {
    const RunList<T> &apart = list_->apart_;
    if (apart.empty()) return false;
    if (apart_next_ == 0 || at <= apart[apart_next_ - 1].at)
      apart_next_ = static_cast<size_t>(
          std::lower_bound(apart.begin(), apart.end(), at, [](const T &x, size_t a) { return x.at < a; }) -
          apart.begin());
    while (apart_next_ < apart.size() && apart[apart_next_].at < at) ++apart_next_;
    return apart_next_ < apart.size() && apart[apart_next_].at == at;
  }

  PackedOccurrences *list_;
  size_t next_ = 0;        // the first label start not before the last occurrence
  size_t apart_next_ = 0;  // and the first of the list's held in full
  bool has_last_ = false;
  size_t last_at_ = 0;
  size_t added_ = 0;
  RunList<T> apart_;
};

template <class T, class Form>
class PackedOccurrences<T, Form>::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;

  const_iterator() = default;
  const_iterator(const PackedOccurrences *list, size_t k, size_t j) : list_(list), k_(list->next_packed(k)), j_(j) {}
  T operator*() const {
    return list_->packed_first(k_, j_) ? list_->form_.unpack(list_->packed_[k_], list_->starts_[k_])
                                       : list_->apart_[j_];
  }
  // Where the occurrence stands, without unpacking it.
  size_t at() const { return list_->packed_first(k_, j_) ? list_->starts_[k_] : list_->apart_[j_].at; }
  const_iterator &operator++() {
    skip();
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator was = *this;
    skip();
    return was;
  }
  void skip() {
    if (list_->packed_first(k_, j_))
      k_ = list_->next_packed(k_ + 1);
    else
      ++j_;
  }
  bool operator==(const const_iterator &o) const { return k_ == o.k_ && j_ == o.j_; }
  bool operator!=(const const_iterator &o) const { return !(*this == o); }

 private:
  friend class PackedOccurrences;
  const PackedOccurrences *list_ = nullptr;
  size_t k_ = 0, j_ = 0;
};

template <class T, class Form>
void PackedOccurrences<T, Form>::take(std::vector<Adder> &adders) {
  size_t apart = 0;
  for (const Adder &a : adders) size_ += a.added_, apart += a.apart_.size();
  RunList<T> more;
  more.reserve(apart);
  for (Adder &a : adders) {
    more.insert(more.end(), a.apart_.begin(), a.apart_.end());
    a.apart_ = {};  // each run's list goes as soon as it is taken
  }
  add_apart(std::move(more));
}

/* Those held apart go among those already so, in order: of two at one
   place, the one held before comes first. */
template <class T, class Form>
void PackedOccurrences<T, Form>::add_apart(RunList<T> &&more) {
  auto by_at = [](const T &a, const T &b) { return a.at < b.at; };
  if (!std::is_sorted(more.begin(), more.end(), by_at)) std::stable_sort(more.begin(), more.end(), by_at);
  if (apart_.empty()) {
    apart_ = std::move(more);
    return;
  }
  if (more.empty() || !by_at(more.front(), apart_.back())) {
    apart_.insert(apart_.end(), more.begin(), more.end());
    return;
  }
  RunList<T> merged;
  merged.reserve(apart_.size() + more.size());
  std::merge(apart_.begin(), apart_.end(), more.begin(), more.end(), std::back_inserter(merged), by_at);
  apart_ = std::move(merged);
}

template <class T, class Form>
T PackedOccurrences<T, Form>::back() const {
  size_t k = packed_.size();
  while (k > 0 && packed_[k - 1] == 0) --k;
  if (k > 0 && (apart_.empty() || apart_.back().at < starts_[k - 1]))
    return form_.unpack(packed_[k - 1], starts_[k - 1]);
  return apart_.back();
}

template <class T, class Form>
template <class F>
void PackedOccurrences<T, Form>::update(const std::vector<Span> &spans, F f) {
  // What no longer packs is held apart, before those held so at its place.
  std::vector<T> unpacked;
  for (size_t s = 0; s < spans.size(); ++s) {
    const_iterator it = from(spans[s].from);
    for (size_t k = it.k_, j = it.j_; k < packed_.size() || j < apart_.size();) {
      bool packed = packed_first(k, j);
      if ((packed ? starts_[k] : apart_[j].at) >= spans[s].to) break;
      if (!packed) {
        f(apart_[j++], s);
        continue;
      }
      T o = form_.unpack(packed_[k], starts_[k]);
      f(o, s);
      packed_[k] = form_.pack(o);
      if (packed_[k] == 0) unpacked.push_back(o);
      k = next_packed(k + 1);
    }
  }
  if (unpacked.empty()) return;
  auto by_at = [](const T &a, const T &b) { return a.at < b.at; };
  RunList<T> merged;
  merged.reserve(apart_.size() + unpacked.size());
  std::merge(unpacked.begin(), unpacked.end(), apart_.begin(), apart_.end(), std::back_inserter(merged), by_at);
  apart_ = std::move(merged);
}

}  // namespace markdown
