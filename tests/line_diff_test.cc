// The edit scripts of the diff: valid, and as short as any.  The length of
// a shortest script is N + M - 2 LCS, and the LCS comes from the plain
// O(NM) table, too slow for documents but sure on small inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "line_diff.h"

namespace {

using Lines = std::vector<uint32_t>;

size_t lcs_length(const Lines &a, const Lines &b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[0][0];
}

// The lines that a script keeps, on the side of `lines`.
Lines kept(const Lines &lines, const std::vector<bool> &edited) {
  Lines out;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!edited[i]) out.push_back(lines[i]);
  return out;
}

// Fails unless the script turns a into b with the fewest edits.
void expect_shortest(const Lines &a, const Lines &b) {
  EditScript s = diff_sequences(a, b);
  ASSERT_EQ(s.deleted.size(), a.size());
  ASSERT_EQ(s.inserted.size(), b.size());
  Lines common = kept(a, s.deleted);
  EXPECT_EQ(common, kept(b, s.inserted));
  EXPECT_EQ(common.size(), lcs_length(a, b));
}

Lines letters(const std::string &text) { return Lines(text.begin(), text.end()); }

TEST(LineDiff, Cases) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},         {"", "abc"},       {"abc", ""},           {"abc", "abc"},
      {"abc", "abd"},   {"xbc", "abc"},    {"abcabba", "cbabac"}, {"abc", "cab"},
      {"aaaa", "aa"},   {"ab", "ba"},      {"abcdef", "fedcba"},  {"aXbXc", "XaXbXcX"},
      {"abcd", "efgh"}, {"a", "aaaaaaaa"}, {"abab", "baba"},      {"abcxyzabc", "abcabc"},
  };
  for (const auto &[a, b] : cases) {
    SCOPED_TRACE(std::string(a) + " -> " + b);
    expect_shortest(letters(a), letters(b));
  }
}

// Few distinct lines make many equal choices and long diagonals, where an
// off-by-one in the overlap test of the middle snake shows.
TEST(LineDiff, ShortestOnRandomInputs) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    uint32_t alphabet = 1 + rng() % 6;
    auto make = [&] {
      Lines lines(rng() % 40);
      for (uint32_t &line : lines) line = rng() % alphabet;
      return lines;
    };
    Lines a = make(), b = round % 2 ? make() : a;
    for (unsigned edits = rng() % 5; edits > 0 && !b.empty(); --edits) b[rng() % b.size()] = rng() % 8;
    SCOPED_TRACE(testing::PrintToString(a) + " -> " + testing::PrintToString(b));
    expect_shortest(a, b);
  }
}

// An added copy of a line shows after the copies already there, and a
// removed one as the last of them, as diff shows them.
TEST(LineDiff, EditsAmongEqualLinesComeLast) {
  EditScript added = diff_sequences(letters("axxb"), letters("axxxb"));
  EXPECT_EQ(added.inserted, (std::vector<bool>{false, false, false, true, false}));
  EditScript removed = diff_sequences(letters("axxxb"), letters("axb"));
  EXPECT_EQ(removed.deleted, (std::vector<bool>{false, false, true, true, false}));
}

TEST(LineDiff, LinesKeepTheirNewlines) {
  std::vector<std::string_view> lines = split_lines("a\n\nb\r\nc");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a\n", "\n", "b\r\n", "c"}));
  EXPECT_TRUE(split_lines("").empty());
  NumberedLines n = number_lines(split_lines("x\nx"), split_lines("x\n"));
  EXPECT_EQ(n.a[0], n.b[0]);
  EXPECT_NE(n.a[1], n.b[0]);
}

}  // namespace
