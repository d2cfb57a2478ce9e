// Tells whether a document's output differs from its input.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "content_hash.h"

// Tells whether two byte streams that arrive piece by piece are equal.
// Whichever side is ahead is held until the other catches up, as long as
// it is at most `exact_bound` ahead: that is the case in a body, and
// the first difference is then found where it is.  Past that, as when a
// scanner holds a large note until the end, holding a copy would double
// the memory of the run; so from where the side behind stands, the rest
// of each stream goes into a digest of its own, and the digests and
// lengths are compared at the end.
class SameBytes {
 public:
  static constexpr size_t exact_bound = size_t{1} << 20;

  void input(const char *p, size_t n) { feed(true, p, n); }
  void output(const char *p, size_t n) { feed(false, p, n); }
  // After both streams have ended.
  bool same() const;

 private:
  void feed(bool from_input, const char *p, size_t n);
  void hash_from_here();

  bool differs_ = false;
  bool input_ahead_ = false;
  std::string ahead_;  // bytes of the side ahead, from start_ on
  size_t start_ = 0;
  // Once the streams have drifted apart by more than the bound.
  std::unique_ptr<ContentHash> input_rest_, output_rest_;
};
