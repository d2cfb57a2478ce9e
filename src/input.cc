#include "input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "background_call.h"
#include "report.h"

namespace {

// Mapped memory for a document read whole, asked for in huge pages where
// the kernel has them: fewer, larger page faults, since a document is read
// once, front to back.  It is kept from one document to the next, so that
// many small files cost one mapping.
class Room {
 public:
  // Gives a large room back, so that one large document does not keep
  // its memory through the many small ones after it.
  void shrink() {
    if (size_ <= (size_t{64} << 20)) return;
    munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }

  char *data() const { return data_; }
  size_t size() const { return size_; }

  // Room for at least `size` bytes, keeping the first `keep`.
  void reserve(size_t size, size_t keep) {
    if (size <= size_) return;
    constexpr size_t huge_page = size_t{2} << 20;
    size = (size + huge_page - 1) & ~(huge_page - 1);
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) out_of_memory();
    madvise(p, size, MADV_HUGEPAGE);
    if (keep > 0) memcpy(p, data_, keep);
    if (data_) munmap(data_, size_);
    data_ = static_cast<char *>(p);
    size_ = size;
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
};

Room &whole_document_room() {
  static Room room;
  return room;
}

}  // namespace

Input::~Input() {
  if (read_whole_) whole_document_room().shrink();
}

int Input::read(char *buf, int max, const char *whole) {
  if (!sized_) {
    sized_ = true;
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  buffer_ = whole;
  buffer_base_ = total_ - static_cast<uint64_t>(buf - whole);
  int got = 0;
  while (got < max && !ended_) {
    if (output_.error() != 0) {
      ended_ = true;
      break;
    }
    ssize_t r = ::read(fd_, buf + got, static_cast<size_t>(max - got));
    if (r > 0) {
      got += static_cast<int>(r);
    } else if (r == 0) {
      ended_ = true;
    } else if (errno != EINTR) {
      error_ = errno;
      ended_ = true;
    }
  }
  total_ += static_cast<uint64_t>(got);
  if (compare_) compare_->input(buf, static_cast<size_t>(got));
  if (digest_) digest_->update(buf, static_cast<size_t>(got));
  return got;
}

/* A large file is read in pieces side by side, from where the
   descriptor stands: each thread takes the page faults of its own part of
   the room, which on one thread cost as much as the read.  What comes
   back short or failed is read again the usual way, from its start. */
size_t Input::read_in_pieces(char *room, size_t size) {
  constexpr size_t piece_from = size_t{4} << 20;
  size_t pieces = pieces_for(size, piece_from);
  off_t start = pieces > 1 ? lseek(fd_, 0, SEEK_CUR) : -1;
  if (start < 0) return 0;
  std::vector<char> whole(pieces, 0);
  in_parallel(pieces, [&](size_t p) {
    auto [from, to] = piece_of(size, pieces, p);
    while (from < to) {
      ssize_t r = pread(fd_, room + from, to - from, start + static_cast<off_t>(from));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      from += static_cast<size_t>(r);
    }
    whole[p] = 1;
  });
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return 0;
  if (lseek(fd_, start + static_cast<off_t>(size), SEEK_SET) < 0) return 0;
  total_ += size;
  if (compare_) compare_->input(room, size);
  if (digest_) digest_->update(room, size);
  return size;
}

std::string_view Input::read_whole() {
  // A file's size is known: room for it, and a little over to see its
  // end.  From a pipe, the room grows by half at a time.
  constexpr size_t slack = 1 << 16;
  Room &room = whole_document_room();
  read_whole_ = true;
  struct stat st;
  size_t have = 0;
  if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    room.reserve(static_cast<size_t>(st.st_size) + slack, 0);
    if (output_.error() == 0) have = read_in_pieces(room.data(), static_cast<size_t>(st.st_size));
  }
  while (true) {
    if (room.size() - have < slack) room.reserve(std::max<size_t>(1 << 20, room.size() + room.size() / 2), have);
    size_t space = std::min<size_t>(room.size() - have, INT_MAX);
    int n = read(room.data() + have, static_cast<int>(space), room.data() + have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  return {room.data(), have};
}
