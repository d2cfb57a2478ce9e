#include "document_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "report.h"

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

namespace {

// Set once a write to standard output has failed, so that the last-ditch
// flush of die() does not try again.
bool stdout_broken;

bool write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

[[noreturn]] void stdout_failed(int err) {
  stdout_broken = true;
  // A reader that has gone away is the normal end of a pipeline such as
  // `renumber-notes big.txt | head`; when SIGPIPE is ignored and so did
  // not end us, end quietly, as if it had.
  if (err == EPIPE) {
    if (before_exit) before_exit();
    _exit(1);
  }
  die(1, "write error: ", strerror(err));
}

}  // namespace

void emit(const char *p, size_t n) {
  if (n == 0) return;
  last_flushed = p[n - 1];
  if (destination.compare) destination.compare->output(p, n);
  if (destination.fd < 0 || output_error != 0) return;
  if (write_all(destination.fd, p, n)) return;
  if (destination.is_stdout) stdout_failed(errno);
  output_error = errno;
}

void flush_out() {
  size_t n = out_len;
  out_len = 0;
  emit(out_buf, n);
}

void flush_pending() {
  if (!destination.is_stdout || destination.fd < 0 || stdout_broken || out_len == 0) return;
  stdout_broken = !write_all(destination.fd, out_buf, out_len);
  out_len = 0;
}

int read_input(char *buf, int max, const char *whole) {
  input_buffer = whole;
  input_buffer_base = input_total - static_cast<uint64_t>(buf - whole);
  int got = 0;
  while (got < max && !input_ended) {
    if (output_error != 0) {
      input_ended = true;
      break;
    }
    ssize_t r = read(input_fd, buf + got, static_cast<size_t>(max - got));
    if (r > 0) {
      got += static_cast<int>(r);
    } else if (r == 0) {
      input_ended = true;
    } else if (errno != EINTR) {
      input_error = errno;
      input_ended = true;
    }
  }
  input_total += static_cast<uint64_t>(got);
  if (destination.compare) destination.compare->input(buf, static_cast<size_t>(got));
  return got;
}

void start_document(int in_fd, const Destination &to) {
  out_len = 0;
  destination = to;
  last_flushed = '\n';
  output_error = 0;
  input_fd = in_fd;
  input_ended = false;
  input_error = 0;
  input_total = 0;
  input_buffer_base = 0;
  input_buffer = nullptr;
}

int finish_output() {
  flush_out();
  return output_error;
}
