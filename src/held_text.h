// Bytes and records held back for later, end to end in fixed-size blocks:
// holding costs what is held, with no allocation per piece and no copying
// as the store grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "output.h"
#include "report.h"

// The blocks, each in pages of its own that are taken as it is filled.
class HeldBlocks {
 public:
  static constexpr size_t block_size = size_t{2} << 20;

  // A new block at the end; `huge` asks for it in one huge page, where
  // the kernel has them.
  char *add(bool huge) {
    void *p = mmap(nullptr, block_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) out_of_memory();
    if (huge) madvise(p, block_size, MADV_HUGEPAGE);
    blocks_.emplace_back(static_cast<char *>(p));
    return blocks_.back().get();
  }

  size_t size() const { return blocks_.size(); }
  char *operator[](size_t i) const { return blocks_[i].get(); }

 private:
  struct Unmap {
    void operator()(char *p) const { munmap(p, block_size); }
  };
  std::vector<std::unique_ptr<char, Unmap>> blocks_;
};

// Text held in huge pages past its first few blocks: what a large
// document holds is most of its memory, and filling it a small page at a
// time costs a page fault every 4 KiB, more than the copying into it.  A
// block is taken as a huge page only when the input is known to have as
// many bytes left, as `known_rest` tells, so that the last block does not
// take a huge page for a few bytes, and a document that holds little
// takes none.
class HeldText {
 public:
  // `known_rest`: the most bytes that may yet be held, or 0 when that is
  // not known.
  explicit HeldText(uint64_t (*known_rest)() = nullptr) : known_rest_(known_rest) {}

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
      output.write(blocks_[at / block_size] + in, k);
      at += k;
      n -= k;
    }
  }

 private:
  static constexpr size_t block_size = HeldBlocks::block_size;
  static constexpr size_t small_blocks = 4;

  void new_block() {
    bool huge = blocks_.size() >= small_blocks && known_rest_ && known_rest_() >= block_size;
    cursor_ = blocks_.add(huge);
    free_ = block_size;
  }

  uint64_t (*known_rest_)();
  HeldBlocks blocks_;
  char *cursor_ = nullptr;  // where the next byte goes, in the last block
  size_t free_ = 0;         // bytes left after it
  uint64_t held_ = 0;       // bytes held in all
};

// Records held in order, each at a place that never moves: unlike a
// vector's, growing copies nothing and touches no memory twice.  They
// are a few bytes for every line of held text, in small pages.
template <class Record>
class HeldRecords {
  static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>);

 public:
  void push_back(const Record &record) {
    if (size_ % per_block == 0) blocks_.add(false);
    new (at(size_)) Record(record);
    ++size_;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Record &operator[](size_t i) const { return *at(i); }

 private:
  static constexpr size_t per_block = HeldBlocks::block_size / sizeof(Record);

  Record *at(size_t i) const { return reinterpret_cast<Record *>(blocks_[i / per_block]) + i % per_block; }

  HeldBlocks blocks_;
  size_t size_ = 0;
};
