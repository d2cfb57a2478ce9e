// The comparison of a document's output with its input, as --check makes
// it: exactly while one stream is near the other, by digests past that.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>

#include "same_bytes.h"

namespace {

constexpr size_t bound = SameBytes::exact_bound;

std::string text_of(size_t size) {
  std::string text;
  text.reserve(size + 32);
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i) + " [" + std::to_string(i % 89) + "]\n";
  text.resize(size);
  return text;
}

std::string with_byte_changed(std::string text, size_t at) {
  text[at] ^= 1;
  return text;
}

struct Feed {
  size_t input_piece, output_piece;
  // How far the side ahead runs before the other starts: positive for
  // the input, negative for the output.
  long lead;
};

bool same(const std::string &in, const std::string &out, Feed feed) {
  SameBytes comparison;
  size_t i = 0, o = 0;
  auto give_input = [&](size_t n) {
    n = std::min(n, in.size() - i);
    comparison.input(in.data() + i, n);
    i += n;
  };
  auto give_output = [&](size_t n) {
    n = std::min(n, out.size() - o);
    comparison.output(out.data() + o, n);
    o += n;
  };
  while (feed.lead > 0 && i < std::min(in.size(), static_cast<size_t>(feed.lead))) give_input(feed.input_piece);
  while (feed.lead < 0 && o < std::min(out.size(), static_cast<size_t>(-feed.lead))) give_output(feed.output_piece);
  while (i < in.size() || o < out.size()) {
    give_input(feed.input_piece);
    give_output(feed.output_piece);
  }
  return comparison.same();
}

struct Case {
  const char *what;
  std::string input, output;
  bool same;
};

TEST(SameBytes, TellsEqualStreamsFromDifferentOnesHoweverTheyArrive) {
  const std::string big = text_of(3 * bound + 17);
  const std::string small = text_of(5000);
  const Case cases[] = {
      {"both empty", "", "", true},
      {"one empty", "", "x", false},
      {"equal, small", small, small, true},
      {"equal, large", big, big, true},
      {"differing early", big, with_byte_changed(big, 3), false},
      {"differing at the bound", big, with_byte_changed(big, bound), false},
      {"differing past the bound", big, with_byte_changed(big, 2 * bound + 5), false},
      {"differing in the last byte", big, with_byte_changed(big, big.size() - 1), false},
      {"output a prefix of the input", big, big.substr(0, big.size() - 1), false},
      {"input a prefix of the output", big.substr(0, big.size() - 1), big, false},
      {"small output a prefix", small, small.substr(0, 4999), false},
  };
  const Feed feeds[] = {
      {1, 1, 0},
      {7, 3, 0},
      {4093, 65537, 0},
      {65536, 65536, static_cast<long>(bound) - 1},
      {65536, 65536, static_cast<long>(bound) + 1},
      {bound + 1, 1 << 16, 0},
      {4099, 1, 2 * static_cast<long>(bound)},
      {3, 4099, -2 * static_cast<long>(bound)},
      {big.size(), big.size(), static_cast<long>(big.size())},
  };
  for (const Case &c : cases) {
    for (const Feed &feed : feeds) {
      if (c.input.size() > 100000 && feed.input_piece < 3) continue;  // a byte at a time is slow, not different
      EXPECT_EQ(same(c.input, c.output, feed), c.same)
          << c.what << ", pieces " << feed.input_piece << "/" << feed.output_piece << ", lead " << feed.lead;
    }
  }
}

// A side far ahead is not held whole: that would double what the run
// needs when the scanner holds a large note until the end.
TEST(SameBytes, MemoryStaysBoundedHoweverFarOneSideIsAhead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's, which mallinfo2 reports on";
#else
  const std::string piece = text_of(1 << 16);
  constexpr size_t pieces = 1024;  // 64 MiB
  SameBytes comparison;
  size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
  size_t most = 0;
  for (size_t i = 0; i < pieces; ++i) {
    comparison.input(piece.data(), piece.size());
    most = std::max(most, mallinfo2().uordblks + mallinfo2().hblkhd - before);
  }
  for (size_t i = 0; i < pieces; ++i) comparison.output(piece.data(), piece.size());
  EXPECT_TRUE(comparison.same());
  EXPECT_LT(most, 4 * bound);
#endif
}

}  // namespace
