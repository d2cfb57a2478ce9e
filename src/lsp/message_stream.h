// JSON-RPC messages as the Language Server Protocol frames them: a header
// of "Name: value" lines, one of them Content-Length, a blank line, and
// that many bytes of JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lsp {

class MessageReader {
 public:
  // The largest body taken; a longer one is skipped without being held.
  static constexpr size_t default_limit = size_t{64} << 20;

  explicit MessageReader(int fd, size_t limit = default_limit) : fd_(fd), limit_(limit) {}

  enum class Status {
    message,    // a body, in `body`
    malformed,  // a header without a usable Content-Length
    too_large,  // a body over the limit, passed over unread
    end,        // the end of the input, or a read error
  };
  Status next(std::string &body);

  // Whether a message may be read without waiting: bytes are held, or
  // the input has some ready.
  bool ready();

 private:
  bool fill();
  bool read_line(std::string &line);
  bool skip(size_t n);

  int fd_;
  size_t limit_;
  std::string buffer_;
  size_t at_ = 0;    // where the unread bytes of buffer_ begin
  size_t skip_ = 0;  // bytes of a body too large, still to pass over
  bool ended_ = false;
};

// Writes one message with its header.  Returns false when the output has
// gone.
bool write_message(int fd, std::string_view body);

}  // namespace lsp
