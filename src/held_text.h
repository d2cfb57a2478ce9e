// Bytes held back for later, end to end in fixed-size blocks: holding
// costs the bytes themselves, with no allocation per piece and no copying
// as the store grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "output.h"

class HeldText {
 public:
  void add(const char *p, size_t n) {
    while (n > 0) {
      if (free_ == 0) new_block();
      size_t k = std::min(n, free_);
      memcpy(cursor_, p, k);
      cursor_ += k;
      free_ -= k;
      held_ += k;
      p += k;
      n -= k;
    }
  }

  uint64_t size() const { return held_; }

  char byte_at(uint64_t at) const { return blocks_[at / block_size][at % block_size]; }

  // Writes `n` held bytes from `at` to `output`.
  void write(Output &output, uint64_t at, uint64_t n) const {
    while (n > 0) {
      size_t in = at % block_size;
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, block_size - in));
      output.write(blocks_[at / block_size].get() + in, k);
      at += k;
      n -= k;
    }
  }

 private:
  static constexpr size_t block_size = 1 << 20;

  void new_block() {
    blocks_.emplace_back(new char[block_size]);
    cursor_ = blocks_.back().get();
    free_ = block_size;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char *cursor_ = nullptr;  // where the next byte goes, in the last block
  size_t free_ = 0;         // bytes left after it
  uint64_t held_ = 0;       // bytes held in all
};
