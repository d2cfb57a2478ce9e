#include "lazy_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "write_all.h"

namespace {

constexpr size_t piece = 1 << 16;

}  // namespace

int LazyRewrite::take(const char *p, size_t n) {
  written_.update(p, n);
  if (!started_) {
    if (same_as_original(p, n)) {
      offset_ += n;
      return 0;
    }
    if (int err = start()) return err;
  }
  if (!write_all(temp_.fd(), p, n)) return errno;
  offset_ += n;
  return 0;
}

int LazyRewrite::complete() {
  // The size that was read is not enough to go by: a file in /proc reads
  // as size 0 and still has text.
  if (!started_ && original_goes_on())
    if (int err = start()) return err;
  if (!started_) return 0;
  metadata_ = copy_metadata(original_, target_.st, temp_.fd());
  if (!metadata_.refusal.empty()) return EPERM;
  return temp_.sync();
}

bool LazyRewrite::same_as_original(const char *p, size_t n) {
  if (!scratch_) scratch_.reset(new char[piece]);
  for (size_t done = 0; done < n;) {
    size_t k = std::min(n - done, piece);
    ssize_t r = pread(original_, scratch_.get(), k, static_cast<off_t>(offset_ + done));
    if (r < 0 && errno == EINTR) continue;
    if (r != static_cast<ssize_t>(k) || memcmp(scratch_.get(), p + done, k) != 0) return false;
    done += k;
  }
  return true;
}

bool LazyRewrite::original_goes_on() const {
  char byte;
  ssize_t r;
  do r = pread(original_, &byte, 1, static_cast<off_t>(offset_));
  while (r < 0 && errno == EINTR);
  return r != 0;
}

int LazyRewrite::start() {
  started_ = true;
  if (int err = temp_.create(target_.dir.get(), target_.name)) return err;
  int err = copy_from_start(original_, temp_.fd(), offset_, scratch_);
  shrank_ = err == ESTALE;
  return err;
}

int copy_from_start(int from, int to, uint64_t n, std::unique_ptr<char[]> &scratch) {
  loff_t in_at = 0;
  while (n > 0) {
    ssize_t k = copy_file_range(from, &in_at, to, nullptr, n, 0);
    if (k > 0) {
      n -= static_cast<uint64_t>(k);
      continue;
    }
    if (k == 0) return ESTALE;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // No copy in the kernel between these two: read and write.
    if (!scratch) scratch.reset(new char[piece]);
    while (n > 0) {
      ssize_t r = pread(from, scratch.get(), std::min<uint64_t>(n, piece), in_at);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r == 0 ? ESTALE : errno;
      if (!write_all(to, scratch.get(), static_cast<size_t>(r))) return errno;
      in_at += r;
      n -= static_cast<uint64_t>(r);
    }
  }
  return 0;
}
