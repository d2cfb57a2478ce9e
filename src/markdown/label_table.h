// Labels looked up by their text: a table for the few thousand labels of
// a document, which each of its many references asks for.
//
// The keys' bytes are copied side by side into the table.  A key that
// viewed the document where its label is defined would be read there, in
// memory far from the table, at every lookup: on a long document that
// read was most of a lookup's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

template <class Value>
class LabelTable {
 public:
  // The value of `key`, or null.
  const Value *find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const Slot &s = slots_[slot_of(key, hash_of(key))];
    return s.entry == 0 ? nullptr : &entries_[s.entry - 1].value;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Adds `key` with `value` unless it is there; whether it was added.
  bool insert(std::string_view key, Value value) {
    bool added;
    Value &v = slot_for(key, &added);
    if (added) v = std::move(value);
    return added;
  }
  // The value of `key`, added as Value() if it was not there.
  Value &operator[](std::string_view key) {
    bool added;
    return slot_for(key, &added);
  }
  size_t size() const { return entries_.size(); }
  // Calls f(key) for each key, in the order they were added.
  template <class F>
  void for_each(F f) const {
    for (const Entry &e : entries_) f(key_of(e));
  }

 private:
  // A slot is small, so that the slots of thousands of labels stay in
  // the cache: part of the key's hash, and its entry, counted from 1.
  struct Slot {
    uint32_t hash = 0, entry = 0;
  };
  struct Entry {
    size_t key_at, key_size;  // in keys_
    Value value;
  };
  static size_t hash_of(std::string_view key) { return std::hash<std::string_view>()(key); }
  size_t mask() const { return slots_.size() - 1; }
  std::string_view key_of(const Entry &e) const { return std::string_view(keys_).substr(e.key_at, e.key_size); }

  // The slot that holds `key`, or the free one where it would go.
  size_t slot_of(std::string_view key, size_t hash) const {
    size_t i = hash & mask();
    for (; slots_[i].entry != 0; i = (i + 1) & mask())
      if (slots_[i].hash == static_cast<uint32_t>(hash) && key_of(entries_[slots_[i].entry - 1]) == key) break;
    return i;
  }
  Value &slot_for(std::string_view key, bool *added) {
    // Kept at most half full, so that a search ends soon at a free slot.
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    size_t hash = hash_of(key), i = slot_of(key, hash);
    *added = slots_[i].entry == 0;
    if (!*added) return entries_[slots_[i].entry - 1].value;
    entries_.push_back({keys_.size(), key.size(), Value()});
    keys_.append(key);
    slots_[i] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(entries_.size())};
    return entries_.back().value;
  }
  void grow() {
    slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), Slot());
    for (size_t e = 0; e < entries_.size(); ++e) {
      size_t hash = hash_of(key_of(entries_[e])), i = hash & mask();
      while (slots_[i].entry != 0) i = (i + 1) & mask();
      slots_[i] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(e + 1)};
    }
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string keys_;
};

}  // namespace markdown
