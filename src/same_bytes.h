// Tells whether a document's output differs from its input.
#pragma once

#include <cstddef>
#include <string>

// Tells whether two byte streams that arrive piece by piece are equal.
// Whichever side is ahead is held until the other catches up, so the cost
// is the distance between them: small in a body, the held notes at most.
class SameBytes {
 public:
  void input(const char *p, size_t n) { feed(true, p, n); }
  void output(const char *p, size_t n) { feed(false, p, n); }
  // After both streams have ended.
  bool same() const { return !differs_ && ahead_.size() == start_; }

 private:
  void feed(bool from_input, const char *p, size_t n);

  bool differs_ = false;
  bool input_ahead_ = false;
  std::string ahead_;  // bytes of the side ahead, from start_ on
  size_t start_ = 0;
};
