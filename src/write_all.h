// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>
#include <string_view>

// Writes all `n` bytes at `p` to `fd`, going on after short writes and
// EINTR.  Returns false, with errno set, when a write fails.  Allocates
// nothing and is async-signal-safe, so that it can report running out of
// memory.
bool write_all(int fd, const char *p, size_t n);

inline bool write_all(int fd, std::string_view text) { return write_all(fd, text.data(), text.size()); }
