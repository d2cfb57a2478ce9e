// The table from old numbers, as digit strings without leading zeros, to
// new numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keyed_hash.h"

// Old number -> new number; 0 stands for none, as new numbers start at 1.
// Numbers of up to 19 digits fit in 64 bits and go in an open-addressing
// table, since dense documents look one up every few bytes; longer ones
// are kept by their digits.  Both are hashed with the run's key.
class OldNumbers {
 public:
  explicit OldNumbers(const HashKey &key = HashKey::process_key()) : key_(&key), long_(0, KeyedStringHash{&key}) {}

  // The new number of `digits`, or 0 when the body never cited it.
  long find(std::string_view digits) {
    long *slot = lookup(digits, false);
    return slot ? *slot : 0;
  }

  // The new number of `digits`, which becomes `fresh` on first sight.
  long find_or_add(std::string_view digits, long fresh) {
    long *slot = lookup(digits, true);
    if (*slot == 0) *slot = fresh;
    return *slot;
  }

 private:
  static constexpr size_t short_digits = 19;

  struct Slot {
    uint64_t key;
    long value;  // 0 for an empty slot
  };

  long *lookup(std::string_view digits, bool add) {
    if (digits.size() > short_digits) {
      std::string text(digits);
      if (add) return &long_[text];
      auto it = long_.find(text);
      return it == long_.end() ? nullptr : &it->second;
    }
    uint64_t key = 0;
    for (char c : digits) key = key * 10 + static_cast<uint64_t>(c - '0');
    if (add && 2 * (used_ + 1) > slots_.size()) grow();
    if (slots_.empty()) return nullptr;
    Slot &slot = slots_[probe(key)];
    if (slot.value == 0) {
      if (!add) return nullptr;
      slot.key = key;
      ++used_;
    }
    return &slot.value;
  }

  // Linear probing from a multiply-shift hash with the run's multiplier:
  // the table is at most half full, so a probe is a slot or two on
  // average, for any set of numbers.
  size_t probe(uint64_t key) const {
    size_t mask = slots_.size() - 1;
    size_t i = multiply_shift(key, key_->multiplier, bits_);
    while (slots_[i].value != 0 && slots_[i].key != key) i = (i + 1) & mask;
    return i;
  }

  void grow() {
    std::vector<Slot> old(std::max<size_t>(1024, 2 * slots_.size()));
    old.swap(slots_);
    bits_ = 0;
    while ((size_t{1} << bits_) < slots_.size()) ++bits_;
    for (const Slot &slot : old)
      if (slot.value != 0) slots_[probe(slot.key)] = slot;
  }

  const HashKey *key_;
  std::vector<Slot> slots_;
  unsigned bits_ = 0;
  size_t used_ = 0;
  std::unordered_map<std::string, long, KeyedStringHash> long_;
};
