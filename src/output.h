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

// The four digits of every number below 10,000, leading zeros and all.
struct DecimalQuads {
  char digits[10000][4];
};
constexpr DecimalQuads make_decimal_quads() {
  DecimalQuads q{};
  for (int i = 0; i < 10000; ++i) {
    q.digits[i][0] = static_cast<char>('0' + i / 1000);
    q.digits[i][1] = static_cast<char>('0' + i / 100 % 10);
    q.digits[i][2] = static_cast<char>('0' + i / 10 % 10);
    q.digits[i][3] = static_cast<char>('0' + i % 10);
  }
  return q;
}
inline constexpr DecimalQuads decimal_quads = make_decimal_quads();

class Output {
 public:
  explicit Output(const Destination &to);
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Inline wherever it is called, and without a call to memcpy() for
  // a few bytes: a scanner hands it the blank between two citations of a
  // dense document, where the call would cost more than the copy.
  [[gnu::always_inline]] void write(const char *p, size_t n) {
    if (n > capacity - len_) {
      write_past_room(p, n);
      return;
    }
    char *to = buf_.get() + len_;
    len_ += n;
    if (n > 16) {
      memcpy(to, p, n);
      return;
    }
    // Two copies of a fixed size that overlap cover every length
    // between it and twice it.
    if (n >= 8) {
      copy_fixed<8>(to, p);
      copy_fixed<8>(to + n - 8, p + n - 8);
    } else if (n >= 4) {
      copy_fixed<4>(to, p);
      copy_fixed<4>(to + n - 4, p + n - 4);
    } else if (n > 0) {
      to[0] = p[0];
      to[n / 2] = p[n / 2];
      to[n - 1] = p[n - 1];
    }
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

  // `n` in decimal at `to`, which has room for 20 bytes; returns where it
  // ends.  A number of up to 8 digits, as citations are, is two lookups
  // of four digits each, put together in one word and written at once;
  // a longer one is written from its end, four digits a step.
  static char *decimal(char *to, uint64_t n) {
    // One digit, as most keys of a listing are.
    if (n < 10) {
      *to = static_cast<char>('0' + n);
      return to + 1;
    }
    size_t len = digits_of(n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (len <= 8) {
      uint32_t high = static_cast<uint32_t>(n / 10000), low = static_cast<uint32_t>(n % 10000);
      uint32_t first, last;
      memcpy(&first, decimal_quads.digits[high], 4);
      memcpy(&last, decimal_quads.digits[low], 4);
      // In memory order the word reads "hhhhllll"; the leading zeros go.
      uint64_t word = (first | static_cast<uint64_t>(last) << 32) >> (8 * (8 - len));
      memcpy(to, &word, 8);
      return to + len;
    }
#endif
    char *end = to + len, *p = end;
    for (; p - to >= 4; n /= 10000) {
      p -= 4;
      memcpy(p, decimal_quads.digits[n % 10000], 4);
    }
    // What is left is fewer than four digits: the last of its quad.
    memcpy(to, decimal_quads.digits[n] + 4 - (p - to), static_cast<size_t>(p - to));
    return end;
  }

  // How many digits `n` has in decimal: from its bits, since 1233 / 4096
  // is just over log10(2), and one compare corrects it.  n | 1 is on the
  // same side of every power of ten but 1, and makes 0 a number of one
  // digit.
  static size_t digits_of(uint64_t n) {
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
    unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(n | 1));
    size_t guess = (bits * 1233) >> 12;
    return guess + ((n | 1) >= powers[guess]);
  }  // The last byte written; a newline before the first, since the output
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
  // What does not fit in the room left in the buffer.
  void write_past_room(const char *p, size_t n);
  template <size_t n>
  static void copy_fixed(char *to, const char *from) {
    char bytes[n];
    memcpy(bytes, from, n);
    memcpy(to, bytes, n);
  }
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
