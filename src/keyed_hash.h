// Hashing for tables keyed by document content.
//
// A document comes from outside, so its numbers and labels may have been
// chosen to collide in a hash that anyone can read off the source.  Every
// table keyed by them therefore hashes with a key drawn from the kernel at
// the start of each run: no fixed set of inputs collides more than chance
// allows, whatever the key turns out to be.  The key never reaches the
// output, which is the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct HashKey {
  uint64_t multiplier;  // odd, for multiply-shift on 64-bit numbers
  uint64_t sip[2];      // for SipHash on byte strings

  // A fresh key from getrandom(2), drawn once per process.
  static const HashKey &process_key();
  // A key drawn from the kernel now.
  static HashKey draw();
};

// Fills `buf` with `n` bytes from the kernel's random source, or from the
// clock where it has none.
void draw_random(void *buf, size_t n);

// Multiply-shift: the top `bits` bits of a * x with a random odd a.  It is
// universal, and it keeps the product's top bits, where every bit of x
// has had its say.
inline size_t multiply_shift(uint64_t x, uint64_t multiplier, unsigned bits) {
  return static_cast<size_t>((x * multiplier) >> (64 - bits));
}

// SipHash with C compression and D finalisation rounds; 1-3 is what the
// tables use, as Python and Rust do, and 2-4 is the reference variant that
// the published test vectors check.
template <int C, int D>
uint64_t siphash(const uint64_t key[2], std::string_view bytes) {
  uint64_t v0 = 0x736f6d6570736575ull ^ key[0];
  uint64_t v1 = 0x646f72616e646f6dull ^ key[1];
  uint64_t v2 = 0x6c7967656e657261ull ^ key[0];
  uint64_t v3 = 0x7465646279746573ull ^ key[1];
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    // clang-format off
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    // clang-format on
  };
  auto absorb = [&](uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < C; ++i) round();
    v0 ^= m;
  };
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size();
  size_t whole = n & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m;
    memcpy(&m, p + i, 8);  // the words are little-endian, as on x86 and ARM
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    m = __builtin_bswap64(m);
#endif
    absorb(m);
  }
  uint64_t last = static_cast<uint64_t>(n & 0xff) << 56;
  for (size_t i = whole; i < n; ++i) last |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
  absorb(last);
  v2 ^= 0xff;
  for (int i = 0; i < D; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// A hasher for std::unordered_map with string keys.
struct KeyedStringHash {
  const HashKey *key = &HashKey::process_key();
  size_t operator()(std::string_view s) const { return static_cast<size_t>(siphash<1, 3>(key->sip, s)); }
};
