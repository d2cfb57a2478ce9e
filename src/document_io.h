// One document's input and output, shared by both scanners.
//
// Input is read with read(2) straight into the scanner's buffer, and
// output leaves through one buffer and write(2): a stream call per match
// would cost more than the scan.  Either side may also be compared, byte
// for byte, to tell whether the output differs from the input.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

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

// Where one document goes.
struct Destination {
  int fd = STDOUT_FILENO;     // -1 to write nowhere, as when only checking
  bool is_stdout = true;      // a failed write then ends the process
  SameBytes *compare = nullptr;
};

/* ---- Output -------------------------------------------------------------- */

inline constexpr size_t out_capacity = 256 * 1024;
inline char out_buf[out_capacity];
inline size_t out_len;
inline Destination destination;
// The last byte already passed on; a newline while nothing has been, since
// the output then starts a line.
inline char last_flushed = '\n';
// The errno of the first failed write to a file; the rest of that
// document's output is dropped and its input no longer read.
inline int output_error;

// Passes the buffered output on.
void flush_out();
// The same, from die(): only to standard output, and only once.
void flush_pending();
// Output that bypasses the buffer, for pieces larger than it.
void emit(const char *p, size_t n);

inline void out(const char *p, size_t n) {
  if (n > out_capacity - out_len) {
    flush_out();
    if (n >= out_capacity) {
      emit(p, n);
      return;
    }
  }
  memcpy(out_buf + out_len, p, n);
  out_len += n;
}

inline char last_written() { return out_len > 0 ? out_buf[out_len - 1] : last_flushed; }

// "[n]" with n in plain decimal, formatted in place.
inline void out_number(long n) {
  constexpr size_t longest = 2 + 20;
  if (out_capacity - out_len < longest) flush_out();
  char *text = out_buf + out_len;
  text[0] = '[';
  char *end = std::to_chars(text + 1, text + longest - 1, n).ptr;
  *end++ = ']';
  out_len = static_cast<size_t>(end - out_buf);
}

/* ---- Input --------------------------------------------------------------- */

inline int input_fd = STDIN_FILENO;
inline bool input_ended;
// The errno of a failed read, which ends the input where it occurred.
inline int input_error;
// Bytes read so far, and the input offset of the start of the scanner's
// buffer as of its last refill: together they give any byte of the
// buffer its offset in the input, for warnings.
inline uint64_t input_total;
inline uint64_t input_buffer_base;
inline const char *input_buffer;

// Fills `buf`, which lies in the scanner's buffer `whole`, as far as the
// input goes: a pipe hands over at most 64 KiB a read, and each refill
// costs flex a rescan of the match in progress.  Returns 0 at the end of
// the input, after a read error and once the output has failed.
int read_input(char *buf, int max, const char *whole);

// The offset in the input of a byte of the scanner's buffer.
inline uint64_t input_offset(const char *p) {
  return input_buffer_base + static_cast<uint64_t>(p - input_buffer);
}

// Everything set up afresh for one document.
void start_document(int in_fd, const Destination &to);

// Flushes the output; the errno of a failed write to a file, or 0.
int finish_output();
