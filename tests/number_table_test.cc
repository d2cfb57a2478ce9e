// The table of old numbers and its keyed hashes: it finds what it was
// given under any key, and numbers crafted to collide cost no more than
// any others.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "in_process.h"
#include "keyed_hash.h"
#include "number_table.h"
#include "output.h"

namespace {

// The published test vectors of SipHash-2-4: key 00 01 .. 0f, messages
// 00 01 .. (n - 1).
TEST(SipHash, MatchesTheReferenceVectors) {
  const uint64_t key[2] = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string message;
  for (int i = 0; i < 16; ++i) message += static_cast<char>(i);
  EXPECT_EQ((siphash<2, 4>(key, "")), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ((siphash<2, 4>(key, std::string_view(message.data(), 1))), 0x74f839c593dc67fdull);
  EXPECT_EQ((siphash<2, 4>(key, std::string_view(message.data(), 8))), 0x93f5f5799a932462ull);
  EXPECT_EQ((siphash<2, 4>(key, std::string_view(message.data(), 15))), 0xa129ca6149be45e5ull);
}

TEST(SipHash, DependsOnTheKey) {
  HashKey a = HashKey::draw(), b = HashKey::draw();
  EXPECT_NE(a.sip[0], b.sip[0]);
  EXPECT_NE((siphash<1, 3>(a.sip, "12345678901234567890")), (siphash<1, 3>(b.sip, "12345678901234567890")));
  EXPECT_EQ(a.multiplier & 1, 1u);
}

// Numbers read from their digits and written back: at every length, at
// the powers of ten and either side of them, at the edge of 32 bits, and
// at the largest of 64.
TEST(Decimal, ReadAndWrittenAtEveryWidth) {
  std::vector<uint64_t> numbers = {0, 1, 9, UINT32_MAX - 1ull, UINT32_MAX, UINT32_MAX + 1ull, UINT64_MAX};
  for (uint64_t power = 10; power <= 1000000000000000000ull; power *= 10)
    for (uint64_t n : {power - 1, power, power + 1}) numbers.push_back(n);
  numbers.push_back(10000000000000000000ull);
  numbers.push_back(9999999999999999999ull);
  for (uint64_t n : numbers) {
    std::string text = std::to_string(n);
    char out[24];
    EXPECT_EQ(std::string(out, Output::decimal(out, n)), text);
    if (text.size() <= OldNumbers::short_digits) {
      EXPECT_EQ(OldNumbers::value_of(text), n) << text;
    }
  }
  for (const char *padded : {"0000000000000000012", "00000012", "00012", "0012", "012"})
    EXPECT_EQ(OldNumbers::value_of(padded), 12u) << padded;
}

std::string random_digits(std::mt19937_64 &rng, size_t max_len) {
  size_t len = 1 + rng() % max_len;
  std::string digits(1, static_cast<char>('1' + rng() % 9));
  while (digits.size() < len) digits += static_cast<char>('0' + rng() % 10);
  return digits;
}

// Under random keys, every number given is found with its value and no
// other number is found: short ones, long ones, and the 64-bit edges.
TEST(OldNumbersTable, FindsEveryNumberItWasGivenAndNoOther) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 20; ++round) {
    HashKey key{rng() | 1, {rng(), rng()}};
    OldNumbers table(key);
    std::vector<std::string> given;
    std::set<std::string> seen;
    for (const char *edge :
         {"0", "9999999999999999999", "10000000000000000000", "18446744073709551615", "18446744073709551616"})
      if (round % 2 == 0 && seen.insert(edge).second) given.push_back(edge);
    while (given.size() < 5000) {
      std::string digits = random_digits(rng, round % 3 == 0 ? 40 : 19);
      if (seen.insert(digits).second) given.push_back(digits);
    }
    for (size_t i = 0; i < given.size(); ++i) {
      ASSERT_EQ(table.find_or_add(given[i], static_cast<long>(i + 1)), static_cast<long>(i + 1));
      // A second sight keeps the first value.
      ASSERT_EQ(table.find_or_add(given[i], 999999), static_cast<long>(i + 1));
    }
    for (size_t i = 0; i < given.size(); ++i) ASSERT_EQ(table.find(given[i]), static_cast<long>(i + 1));
    for (int i = 0; i < 5000; ++i) {
      std::string digits = random_digits(rng, 40);
      if (!seen.count(digits)) {
        ASSERT_EQ(table.find(digits), 0) << digits;
      }
    }
  }
}

uint64_t inverse(uint64_t odd) {
  uint64_t x = odd;  // Newton's iteration doubles the correct low bits
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}

// Numbers that all landed in one slot of the fixed hash the table once
// had, (k * C) >> 32 with C = 0x9E3779B97F4A7C15: k = C^-1 * r for
// r = 0, 1, 2, ..., those below 10^19.
std::vector<uint64_t> crafted_collisions(size_t count) {
  const uint64_t c_inverse = inverse(0x9E3779B97F4A7C15ull);
  std::vector<uint64_t> numbers;
  for (uint64_t r = 0; numbers.size() < count; ++r) {
    uint64_t k = c_inverse * r;
    if (k < 10000000000000000000ull) numbers.push_back(k);
  }
  return numbers;
}

// The document cites each number once; the output numbers them in order.
void expect_renumbered_in_order(const std::vector<uint64_t> &numbers) {
  std::string doc, expected;
  for (size_t i = 0; i < numbers.size(); ++i) {
    doc += "[" + std::to_string(numbers[i]) + "] ";
    expected += "[" + std::to_string(i + 1) + "] ";
  }
  EXPECT_TRUE(renumber_bytes(doc) == expected);
}

TEST(CraftedDocuments, CollisionsOfTheOldFixedHash) {
  std::vector<uint64_t> numbers = crafted_collisions(80000);
  ASSERT_EQ(0x9E3779B97F4A7C15ull * numbers[12345] >> 32, 0u);
  expect_renumbered_in_order(numbers);
}

TEST(CraftedDocuments, MultiplesOfATwoPower) {
  std::vector<uint64_t> numbers;
  for (uint64_t i = 1; i <= 80000; ++i) numbers.push_back(i << 44);
  expect_renumbered_in_order(numbers);
}

}  // namespace
