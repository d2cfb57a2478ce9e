// One document's output: through one buffer and write(2), since a stream
// call per match would cost more than the scan.  The output may also be
// compared, byte for byte, with the input.
#pragma once

#include <cstddef>
#include <cstdint>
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
  void number(uint64_t n) {
    constexpr size_t longest = 2 + 20;
    if (capacity - len_ < longest) flush();
    char *text = buf_.get() + len_;
    text[0] = '[';
    char *end = decimal(text + 1, n);
    *end++ = ']';
    len_ = static_cast<size_t>(end - buf_.get());
  }

  // `n` in decimal at `to`, two digits a step from a table; returns where
  // it ends.
  static char *decimal(char *to, uint64_t n) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr uint64_t powers[20] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000,
                                            10000000000000000000u};
    // The digits from the bits: 1233 / 4096 is just over log10(2), and
    // one compare corrects it.  n | 1 is on the same side of every power
    // of ten but 1, and makes 0 a number of one digit.
    unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(n | 1));
    size_t guess = (bits * 1233) >> 12;
    size_t len = guess + ((n | 1) >= powers[guess]);
    char *end = to + len, *p = end;
    for (; n >= uint64_t{1} << 32; n /= 100) {
      p -= 2;
      memcpy(p, pairs + 2 * (n % 100), 2);
    }
    // The rest in 32 bits, where dividing by 100 takes fewer steps.
    uint32_t m = static_cast<uint32_t>(n);
    for (; m >= 100; m /= 100) {
      p -= 2;
      memcpy(p, pairs + 2 * (m % 100), 2);
    }
    if (m >= 10)
      memcpy(p - 2, pairs + 2 * m, 2);
    else
      p[-1] = static_cast<char>('0' + m);
    return end;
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
