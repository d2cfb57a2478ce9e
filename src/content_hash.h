// A digest of a byte stream, to tell whether a file still holds the text
// that was read from it without holding a copy of that text.
//
// It is XXH3's 128-bit hash under a secret drawn afresh in each process,
// so no text can be chosen in advance to collide with another; and it runs
// at the speed of memory, so that hashing a file costs about as much as
// reading it from the page cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct Digest {
  uint64_t low = 0, high = 0;
  uint64_t length = 0;  // of the stream, so that no prefix ever matches
  bool operator==(const Digest &other) const {
    return low == other.low && high == other.high && length == other.length;
  }
  bool operator!=(const Digest &other) const { return !(*this == other); }
};

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash &) = delete;
  ContentHash &operator=(const ContentHash &) = delete;

  void update(const void *p, size_t n);
  // Of everything given so far; more may follow.
  Digest digest() const;
  // Back to the digest of nothing.
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
  uint64_t length_ = 0;
};

// Digests of whole files, with the room for reading them taken once, so
// that taking one allocates nothing: it can be done where running out of
// memory must not stop what has begun.
class FileDigester {
 public:
  FileDigester();
  // The digest of the file open at `fd`, read with pread(2) from its
  // start to its end.  Returns 0 or the errno of a failed read.
  int digest(int fd, Digest &out);

 private:
  ContentHash hash_;
  std::unique_ptr<char[]> buffer_;
};
