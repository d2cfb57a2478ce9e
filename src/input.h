// One document's input, read with read(2): streamed straight into a
// scanner's buffer, or read whole into room of its own.  A comparison and
// a digest, if the document has them, see every byte read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content_hash.h"
#include "output.h"

class Input {
 public:
  // Reading stops early once `output` has failed, since the rest could
  // not be written anyway.
  Input(int fd, SameBytes *compare, const Output &output, ContentHash *digest = nullptr)
      : fd_(fd), compare_(compare), digest_(digest), output_(output) {}
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  // Fills `buf`, which lies in the scanner's buffer `whole`, as far as the
  // input goes: a pipe hands over at most 64 KiB a read, and each refill
  // costs flex a rescan of the match in progress.  Returns 0 at the end of
  // the input, after a read error and once the output has failed.
  int read(char *buf, int max, const char *whole);

  // The offset in the input of a byte of the scanner's buffer as of its
  // last refill, for warnings.
  uint64_t offset(const char *p) const { return buffer_base_ + static_cast<uint64_t>(p - buffer_); }

  uint64_t bytes_read() const { return total_; }

  // The most bytes the input can have left to scan, as a file's size
  // tells: from the start of the scanner's buffer to the end of the file
  // as it was when first read.  0 when that is not known, as for a pipe.
  uint64_t known_rest() const { return size_ != unknown && size_ > buffer_base_ ? size_ - buffer_base_ : 0; }

  // The rest of the input, read whole.  It stays valid until the next
  // document is read whole.
  std::string_view read_whole();

  // The errno of a failed read, which ended the input where it occurred;
  // 0 if none.
  int error() const { return error_; }

 private:
  int fd_;
  SameBytes *compare_;
  ContentHash *digest_;
  const Output &output_;
  bool ended_ = false;
  int error_ = 0;
  // Bytes read so far, and the input offset of the start of the
  // scanner's buffer as of its last refill.
  uint64_t total_ = 0;
  uint64_t buffer_base_ = 0;
  const char *buffer_ = nullptr;
  // A file's size when first read.
  static constexpr uint64_t unknown = UINT64_MAX;
  uint64_t size_ = unknown;
  bool sized_ = false;
  bool read_whole_ = false;
  // The first `size` bytes from where the descriptor stands, of a file
  // that has them, read into `room` in pieces side by side; 0 where they
  // were not all read so.
  size_t read_in_pieces(char *room, size_t size);
};
