// The table from old numbers, as digit strings without leading zeros, to
// new numbers.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keyed_hash.h"

// Old number -> new number; 0 stands for none, as new numbers start at 1.
//
// Numbers of up to 19 digits fit in 64 bits.  Dense documents look one up
// every few bytes, so the small ones, which are most of them, go in a
// plain array indexed by the number: no hash to compute, no collision to
// craft, and for 100,000 numbers 400 KB, which stays in the L2 cache.  The
// array grows only while it stays dense (at most 8 slots for every number
// held, past a first 4096), so a few large numbers cannot make it big.
// Other numbers of up to 19 digits go in an open-addressing table hashed
// with the run's key; longer ones are kept by their digits.
class OldNumbers {
 public:
  explicit OldNumbers(const HashKey &key = HashKey::process_key()) : key_(&key), long_(0, KeyedStringHash{&key}) {}

  // The new number of `digits` (without leading zeros), or 0 when the
  // body never cited it.
  long find(std::string_view digits) {
    if (digits.size() <= short_digits) return find(value_of(digits));
    auto it = long_.find(std::string(digits));
    return it == long_.end() ? 0 : it->second;
  }

  // The new number of `digits`, which becomes `fresh` on first sight.
  long find_or_add(std::string_view digits, long fresh) {
    if (digits.size() <= short_digits) return find_or_add(value_of(digits), fresh);
    long &slot = long_[std::string(digits)];
    if (slot == 0) slot = fresh;
    return slot;
  }

  // The same for a number given by its value, of up to 19 digits.
  long find(uint64_t number) {
    if (number < direct_.size() && direct_[number] != in_slots) return direct_[number];
    long *slot = lookup(number, false);
    return slot ? *slot : 0;
  }

  [[gnu::always_inline]] long find_or_add(uint64_t number, long fresh) {
    // A number seen before and held in the array, which most citations of
    // a dense document are, costs a compare and a load here, inline.
    if (number < direct_.size()) {
      uint32_t entry = direct_[number];
      if (entry != 0 && entry != in_slots) return entry;
    }
    return add_or_find(number, fresh);
  }

  static constexpr size_t short_digits = 19;

  // The value of at most short_digits digits: four at once where there
  // are four, each a byte of one word, paired up with two multiplications.
  // From four to eight digits, as most citations have, that is two words
  // and no loop: the last four digits and the ones before them.
  static uint64_t value_of(std::string_view digits) {
    const char *p = digits.data();
    size_t n = digits.size();
    if (n - 4 <= 4) return uint64_t{leading_digits(p, n - 4)} * 10000 + four_digits(p + n - 4);
    uint64_t value = 0;
    for (; n >= 4; p += 4, n -= 4) value = value * 10000 + four_digits(p);
    for (; n > 0; ++p, --n) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
  }

  // The value of the four ASCII digits at `p`.
  static uint32_t four_digits(const char *p) { return four_digits(load_digits(p)); }

  // The value of the first `k` (0 to 4) of four ASCII digits at `p`: they
  // are moved to the end of the word, behind zeros.
  static uint32_t leading_digits(const char *p, size_t k) {
    unsigned shift = static_cast<unsigned>(8 * (4 - k));
    uint64_t x = uint64_t{load_digits(p)} << shift | uint64_t{0x30303030} >> (32 - shift);
    return four_digits(static_cast<uint32_t>(x));
  }

 private:
  // Four digits as one word, the first in the low byte.
  static uint32_t load_digits(const char *p) {
    uint32_t x;
    memcpy(&x, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    x = __builtin_bswap32(x);
#endif
    return x;
  }

  static uint32_t four_digits(uint32_t x) {
    x -= 0x30303030;                                       // digits d0 d1 d2 d3, d0 in the low byte
    x = x * 10 + (x >> 8);                                 // bytes 0 and 2: d0d1 and d2d3
    return ((x & 0x00FF00FF) * (1 + (100u << 16))) >> 16;  // d0d1 * 100 + d2d3
  }

  long add_or_find(uint64_t number, long fresh) {
    if (number < direct_.size() || grow_direct(number)) {
      uint32_t &entry = direct_[number];
      if (entry == 0 && fits_direct(fresh)) {
        entry = static_cast<uint32_t>(fresh);
        ++used_;
      }
      if (entry != 0 && entry != in_slots) return entry;
      // A new number too large for the array (past 4 billion citations)
      // is held in the slots, and the array says so.
      entry = in_slots;
    }
    long *slot = lookup(number, true);
    if (*slot == 0) {
      *slot = fresh;
      ++used_;
    }
    return *slot;
  }

  struct Slot {
    uint64_t key;
    long value;  // 0 for an empty slot
  };

  // An entry of the array for a number whose new number is in the slots.
  static constexpr uint32_t in_slots = UINT32_MAX;

  static bool fits_direct(long fresh) { return fresh > 0 && static_cast<unsigned long>(fresh) < in_slots; }

  // Makes the array reach `number` if it stays dense; what the hashed
  // table held below its new end moves into it.
  bool grow_direct(uint64_t number) {
    size_t allowed = std::max<size_t>(4096, 8 * (used_ + 1));
    if (number >= allowed || number >= (uint64_t{1} << 26)) return false;
    size_t size = std::max<size_t>(direct_.size(), 4096);
    while (size <= number) size *= 2;
    if (size > allowed) return false;
    direct_.resize(size, 0);
    std::vector<Slot> old;
    old.swap(slots_);
    slot_count_ = 0;
    bits_ = 0;
    for (const Slot &slot : old) {
      if (slot.value == 0) continue;
      bool below = slot.key < size;
      if (below && fits_direct(slot.value)) {
        direct_[slot.key] = static_cast<uint32_t>(slot.value);
        continue;
      }
      if (below) direct_[slot.key] = in_slots;
      *lookup(slot.key, true) = slot.value;
    }
    return true;
  }

  long *lookup(uint64_t key, bool add) {
    if (add && 2 * (slot_count_ + 1) > slots_.size()) grow();
    if (slots_.empty()) return nullptr;
    Slot &slot = slots_[probe(key)];
    if (slot.value == 0) {
      if (!add) return nullptr;
      slot.key = key;
      ++slot_count_;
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
  std::vector<uint32_t> direct_;  // [number]: its new number, 0 for none
  std::vector<Slot> slots_;
  unsigned bits_ = 0;
  size_t slot_count_ = 0;  // slots in use
  size_t used_ = 0;        // numbers held in the array and the slots
  std::unordered_map<std::string, long, KeyedStringHash> long_;
};
