#include "same_bytes.h"

#include <algorithm>
#include <cstring>

bool SameBytes::same() const {
  if (differs_) return false;
  if (input_rest_) return input_rest_->digest() == output_rest_->digest();
  return ahead_.size() == start_;
}

// The held bytes start where the side behind stands, so both digests
// begin at one position of the streams.
void SameBytes::hash_from_here() {
  input_rest_ = std::make_unique<ContentHash>();
  output_rest_ = std::make_unique<ContentHash>();
  ContentHash &ahead = input_ahead_ ? *input_rest_ : *output_rest_;
  ahead.update(ahead_.data() + start_, ahead_.size() - start_);
  std::string().swap(ahead_);
  start_ = 0;
}

void SameBytes::feed(bool from_input, const char *p, size_t n) {
  if (differs_ || n == 0) return;
  if (input_rest_) {
    (from_input ? *input_rest_ : *output_rest_).update(p, n);
    return;
  }
  size_t held = ahead_.size() - start_;
  if (held == 0 || input_ahead_ == from_input) {
    if (held == 0) {
      ahead_.clear();
      start_ = 0;
    }
    input_ahead_ = from_input;
    if (held + n > exact_bound) {
      hash_from_here();
      feed(from_input, p, n);
      return;
    }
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
