#include "document_diff.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "memory_file.h"
#include "string_sink.h"
#include "unified_diff.h"

namespace {

// The rest of `fd`; 0, or the errno of a failed read.
int read_all(int fd, std::string &text) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char piece[1 << 16];
  for (;;) {
    ssize_t n = read(fd, piece, sizeof piece);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(piece, static_cast<size_t>(n));
  }
}

}  // namespace

DocumentDiff diff_document(int fd, Renumber renumber, const char *name, const std::string &label, Warnings *warnings) {
  DocumentDiff diff;
  std::string before;
  if ((diff.read_error = read_all(fd, before)) != 0) return diff;
  int held = memory_file(before);
  if (held < 0) {
    diff.read_error = errno;
    return diff;
  }
  StringSink after;
  DocumentJob job;
  job.in_fd = held;
  job.name = name;
  job.to = Destination{-1, false, nullptr, &after};
  job.warnings = warnings;
  DocumentResult result = renumber(job);
  close(held);
  if ((diff.read_error = result.read_error) != 0) return diff;
  diff.patch = unified_diff(before, after.text, label);
  return diff;
}
