// One document's output: through one buffer and write(2), since a stream
// call per match would cost more than the scan.  The output may also be
// compared, byte for byte, with the input.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "same_bytes.h"

// Somewhere other than a descriptor for a document's output to go, such
// as a file that is made only once the output turns out to differ from
// the input.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the next `n` bytes; returns 0 or an errno, after which it is
  // given nothing more.
  virtual int take(const char *p, size_t n) = 0;
};

// Where one document goes.
struct Destination {
  int fd = STDOUT_FILENO;  // -1 to write nowhere, as when only checking
  bool is_stdout = true;   // a failed write then ends the process
  SameBytes *compare = nullptr;
  ByteSink *sink = nullptr;  // instead of fd, when set
};

class Output {
 public:
  explicit Output(const Destination &to);
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  void write(const char *p, size_t n) {
    if (n > capacity - len_) {
      flush();
      if (n >= capacity) {
        emit(p, n);
        return;
      }
    }
    memcpy(buf_.get() + len_, p, n);
    len_ += n;
  }

  // "[n]" with n in plain decimal, formatted in place.
  void number(long n) {
    constexpr size_t longest = 2 + 20;
    if (capacity - len_ < longest) flush();
    char *text = buf_.get() + len_;
    text[0] = '[';
    char *end = std::to_chars(text + 1, text + longest - 1, n).ptr;
    *end++ = ']';
    len_ = static_cast<size_t>(end - buf_.get());
  }

  // The last byte written; a newline before the first, since the output
  // then starts a line.
  char last_byte() const { return len_ > 0 ? buf_[len_ - 1] : last_flushed_; }

  // The errno of the first failed write to a file, or 0.  The rest of the
  // document's output is then dropped, and its input no longer read.
  int error() const { return error_; }

  // Passes on what is buffered; returns error().
  int finish();

 private:
  static constexpr size_t capacity = 256 * 1024;

  void flush();
  // Output that bypasses the buffer, for pieces larger than it.
  void emit(const char *p, size_t n);
  [[noreturn]] void stdout_failed(int err);
  // From die(): what standard output has been given so far, only once.
  static void flush_before_exit(void *self);

  std::unique_ptr<char[]> buf_;
  size_t len_ = 0;
  Destination to_;
  char last_flushed_ = '\n';
  int error_ = 0;
  bool stdout_broken_ = false;
};
