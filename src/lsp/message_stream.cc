#include "lsp/message_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "write_all.h"

namespace lsp {

namespace {

// Where "Content-Length" begins on a header line, in any case as HTTP
// headers go: at its start, or after the rest of a body that lost its
// own header, which ran on into this one.
size_t length_header(std::string_view line) {
  static const char name[] = "content-length:";
  for (size_t at = 0; at + sizeof name - 1 <= line.size(); ++at)
    if (strncasecmp(line.data() + at, name, sizeof name - 1) == 0) return at;
  return std::string_view::npos;
}

// The value of a Content-Length header: decimal digits, blanks around.
bool parse_length(std::string_view value, size_t &length) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty() || value.size() > 18) return false;
  length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

}  // namespace

bool MessageReader::fill() {
  if (ended_) return false;
  if (at_ > 0 && at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    return false;
  }
}

// A header line, without its "\r\n" (a lone "\n" is taken too).  A line
// longer than any header is cut off there, so that a stream of garbage
// is not held whole.
bool MessageReader::read_line(std::string &line) {
  constexpr size_t longest = 4096;
  line.clear();
  for (;;) {
    size_t nl = buffer_.find('\n', at_);
    if (nl != std::string::npos) {
      line.append(buffer_, at_, std::min(nl - at_, longest));
      at_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (line.size() < longest) line.append(buffer_, at_, std::min(buffer_.size() - at_, longest - line.size()));
    at_ = buffer_.size();
    if (!fill()) return false;
  }
}

bool MessageReader::skip(size_t n) {
  while (n > 0) {
    if (at_ == buffer_.size() && !fill()) return false;
    size_t k = std::min(n, buffer_.size() - at_);
    at_ += k;
    n -= k;
  }
  return true;
}

MessageReader::Status MessageReader::next(std::string &body) {
  if (skip_ > 0) {
    size_t n = skip_;
    skip_ = 0;
    if (!skip(n)) return Status::end;
  }
  // Other headers, such as Content-Type, are taken and ignored.
  bool has_length = false, good_length = false;
  size_t length = 0;
  std::string line;
  for (;;) {
    if (!read_line(line)) return Status::end;
    if (line.empty()) break;
    size_t at = length_header(line);
    if (at == std::string_view::npos) continue;
    has_length = true;
    good_length = parse_length(std::string_view(line).substr(at + 15), length);
  }
  if (!has_length || !good_length) return Status::malformed;
  if (length > limit_) {
    // Answered at once; its bytes are passed over on the next call.
    skip_ = length;
    return Status::too_large;
  }
  while (buffer_.size() - at_ < length)
    if (!fill()) return Status::end;
  body.assign(buffer_, at_, length);
  at_ += length;
  return Status::message;
}

bool MessageReader::ready() {
  if (at_ < buffer_.size() || skip_ > 0) return true;
  if (ended_) return true;  // the end is there to be read
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

bool write_message(int fd, std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body);
  return write_all(fd, message);
}

}  // namespace lsp
