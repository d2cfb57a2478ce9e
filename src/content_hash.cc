#include "content_hash.h"

#include <cerrno>
#include <new>

#include <unistd.h>

#include "keyed_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// Every stream of the process is hashed under one secret: digests of the
// same text then compare equal, and a digest never leaves the process.
const unsigned char *process_secret() {
  static const struct Secret {
    alignas(64) unsigned char bytes[XXH3_SECRET_DEFAULT_SIZE];
    Secret() { draw_random(bytes, sizeof bytes); }
  } secret;
  return secret.bytes;
}

}  // namespace

struct ContentHash::State {
  XXH3_state_t xxh;
};

ContentHash::ContentHash() : state_(new State) { reset(); }

ContentHash::~ContentHash() = default;

void ContentHash::reset() {
  XXH3_128bits_reset_withSecret(&state_->xxh, process_secret(), XXH3_SECRET_DEFAULT_SIZE);
  length_ = 0;
}

void ContentHash::update(const void *p, size_t n) {
  XXH3_128bits_update(&state_->xxh, p, n);
  length_ += n;
}

Digest ContentHash::digest() const {
  XXH128_hash_t h = XXH3_128bits_digest(&state_->xxh);
  return Digest{h.low64, h.high64, length_};
}

namespace {

constexpr size_t file_piece = 1 << 17;

}  // namespace

FileDigester::FileDigester() : buffer_(new char[file_piece]) {}

int FileDigester::digest(int fd, Digest &out) {
  hash_.reset();
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer_.get(), file_piece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    hash_.update(buffer_.get(), static_cast<size_t>(n));
    at += n;
  }
  out = hash_.digest();
  return 0;
}
