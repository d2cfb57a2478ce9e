#include "output.h"

#include <cerrno>
#include <cstring>

#include "report.h"
#include "write_all.h"

Output::Output(const Destination &to) : buf_(new char[capacity]), to_(to) {
  if (to_.is_stdout) set_exit_flush(flush_before_exit, this);
}

Output::~Output() {
  if (to_.is_stdout) set_exit_flush(nullptr, nullptr);
}

void Output::emit(const char *p, size_t n) {
  if (n == 0) return;
  last_flushed_ = p[n - 1];
  if (to_.compare) to_.compare->output(p, n);
  if (error_ != 0) return;
  if (to_.sink) {
    error_ = to_.sink->take(p, n);
    return;
  }
  if (to_.fd < 0) return;
  if (write_all(to_.fd, p, n)) return;
  if (to_.is_stdout) stdout_failed(errno);
  error_ = errno;
}

void Output::write_past_room(const char *p, size_t n) {
  flush();
  if (n >= capacity) {
    emit(p, n);
    return;
  }
  memcpy(buf_.get(), p, n);
  len_ = n;
}

void Output::flush() {
  size_t n = len_;
  len_ = 0;
  emit(buf_.get(), n);
}

int Output::finish() {
  flush();
  return error_;
}

void Output::stdout_failed(int err) {
  stdout_broken_ = true;
  // A reader that has gone away is the normal end of a pipeline such as
  // `renumber-notes big.txt | head`; when SIGPIPE is ignored and so did
  // not end us, end quietly, as if it had.
  if (err == EPIPE) quiet_exit(1);
  die(1, "write error: ", strerror(err));
}

void Output::flush_before_exit(void *self) {
  Output &output = *static_cast<Output *>(self);
  if (output.to_.fd < 0 || output.stdout_broken_ || output.len_ == 0) return;
  output.stdout_broken_ = !write_all(output.to_.fd, output.buf_.get(), output.len_);
  output.len_ = 0;
}
