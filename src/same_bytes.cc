#include "same_bytes.h"

#include <algorithm>
#include <cstring>

void SameBytes::feed(bool from_input, const char *p, size_t n) {
  if (differs_ || n == 0) return;
  size_t held = ahead_.size() - start_;
  if (held == 0 || input_ahead_ == from_input) {
    if (held == 0) {
      ahead_.clear();
      start_ = 0;
    }
    input_ahead_ = from_input;
    ahead_.append(p, n);
    return;
  }
  size_t k = std::min(held, n);
  if (memcmp(ahead_.data() + start_, p, k) != 0) {
    differs_ = true;
    std::string().swap(ahead_);
    start_ = 0;
    return;
  }
  start_ += k;
  if (start_ > (1 << 16) && start_ > ahead_.size() / 2) {
    ahead_.erase(0, start_);
    start_ = 0;
  }
  if (k < n) feed(from_input, p + k, n - k);
}
