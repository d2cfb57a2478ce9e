#include "keyed_hash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

bool fill_from_kernel(void *buf, size_t n) {
  char *p = static_cast<char *>(buf);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  if (n == 0) return true;
  // A kernel without getrandom(2), or a sandbox that refuses it.
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  close(fd);
  return n == 0;
}

}  // namespace

void draw_random(void *buf, size_t n) {
  if (fill_from_kernel(buf, n)) return;
  // No randomness to be had: the clock and the address space layout
  // still keep the bytes from being known in advance.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                  reinterpret_cast<uintptr_t>(buf) ^ (static_cast<uint64_t>(getpid()) << 40);
  unsigned char *p = static_cast<unsigned char *>(buf);
  for (size_t at = 0; at < n; at += 8) {
    seed += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    memcpy(p + at, &z, std::min<size_t>(8, n - at));
  }
}

HashKey HashKey::draw() {
  HashKey key{};
  draw_random(&key, sizeof key);
  key.multiplier |= 1;
  return key;
}

const HashKey &HashKey::process_key() {
  static const HashKey key = draw();
  return key;
}
