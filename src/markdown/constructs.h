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
