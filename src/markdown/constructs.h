// The constructs of a document that a warning names as the cause of a
// label's being left alone, and where one stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace markdown {

enum class Construct : uint8_t {
#define CONSTRUCT(name, text) name,
#include "markdown/constructs.def"
#undef CONSTRUCT
  count_
};

const char *text_of(Construct c);

// The construct that makes a reader read a label as it does, and the
// offset it starts at.
struct Cause {
  Construct what = Construct::none;
  size_t at = SIZE_MAX;
  explicit operator bool() const { return what != Construct::none; }
};

// Where constructs start that may stand far before an occurrence they
// hold, such as a long code block or a comment left open: an occurrence
// packs one of these by its place in the list.
class FarCauses {
 public:
  static constexpr size_t most = 4096;
  // Adds `at`, while there is room; never while occurrences are packed
  // side by side.
  void add(size_t at) {
    if (far_.size() < most && index_.emplace(at, static_cast<uint32_t>(far_.size())).second) far_.push_back(at);
  }
  // Its place in the list, if it is in it.
  bool find(size_t at, uint32_t *place) const {
    auto it = index_.find(at);
    if (it == index_.end()) return false;
    *place = it->second;
    return true;
  }
  size_t operator[](size_t place) const { return far_[place]; }

 private:
  std::vector<size_t> far_;
  std::unordered_map<size_t, uint32_t> index_;
};

// A cause as an occurrence at `at` packs it, in `bits` bits: the first
// says whether the rest are how far before `at` the construct starts, or
// its place among the `far` ones.  False where it fits neither; no
// construct packs as none.
inline bool packed_cause(Cause c, size_t at, unsigned bits, const FarCauses &far, uint32_t *packed) {
  static_assert(static_cast<size_t>(Construct::count_) <= 64, "a construct packs into 6 bits");
  static_assert(FarCauses::most <= 4096, "a far cause packs into 12 bits");
  *packed = 0;
  if (!c) return c.at == SIZE_MAX;
  uint32_t far_flag = uint32_t{1} << (bits - 1), place;
  if (c.at <= at && at - c.at < far_flag) {
    *packed = static_cast<uint32_t>(at - c.at);
    return true;
  }
  if (!far.find(c.at, &place)) return false;
  *packed = far_flag | place;
  return true;
}
inline Cause unpacked_cause(Construct what, size_t at, uint32_t packed, unsigned bits, const FarCauses &far) {
  if (what == Construct::none) return {};
  uint32_t far_flag = uint32_t{1} << (bits - 1);
  return {what, packed & far_flag ? far[packed & (far_flag - 1)] : at - packed};
}

// Bytes [from, to) of the document, read as they are for one construct,
// which starts at `from` unless `cause_at` says otherwise.
struct Region {
  size_t from, to;
  Construct what;
  size_t cause_at = SIZE_MAX;
  Cause cause() const { return {what, cause_at == SIZE_MAX ? from : cause_at}; }
  bool operator<(const Region &o) const { return from != o.from ? from < o.from : to < o.to; }
};

}  // namespace markdown
