// The constructs of a document that a warning names as the cause of a
// label's being left alone, and where one stands.
#pragma once

#include <cstddef>
#include <cstdint>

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

// A cause as an occurrence at `at` packs it: the construct, and how far
// before `at` it starts, in `bits` bits.  False where it starts after
// `at`, or too far before it to pack; no construct packs as none.
inline bool packed_cause(Cause c, size_t at, unsigned bits, uint32_t *before) {
  static_assert(static_cast<size_t>(Construct::count_) <= 64, "a construct packs into 6 bits");
  *before = 0;
  if (!c) return c.at == SIZE_MAX;
  if (c.at > at || at - c.at >= size_t{1} << bits) return false;
  *before = static_cast<uint32_t>(at - c.at);
  return true;
}
inline Cause unpacked_cause(Construct what, size_t at, size_t before) {
  return what == Construct::none ? Cause{} : Cause{what, at - before};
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
