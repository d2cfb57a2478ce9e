// The table of a Markdown document's labels: each text is one label,
// wherever the table keeps it.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "markdown/label_marks.h"
#include "markdown/label_starts.h"
#include "markdown/label_table.h"
#include "markdown/labels.h"

namespace {

using markdown::Label;
using markdown::Labels;

TEST(MarkdownLabels, ATextIsOneLabelWhereverItIsKept) {
  Labels labels;
  // Too large for the array while few labels are held, so kept by text;
  // once many are held the array would take it, and must not make a
  // second label of it.
  Label &large = labels["5000"];
  std::deque<std::string> texts;  // the table keeps views of them
  for (int n = 1; n <= 1000; ++n) labels[texts.emplace_back(std::to_string(n))];
  EXPECT_EQ(&labels["5000"], &large);
  EXPECT_EQ(&labels["7"], &labels["7"]);
  EXPECT_EQ(labels["7"].text, "7");
}

TEST(MarkdownLabels, NumbersWrittenApartAreLabelsApart) {
  Labels labels;
  struct Case {
    const char *text;
    bool numeric;
  } cases[] = {{"1", true},     {"01", true},  {"001", true},        {"0", true},         {"00", true},
               {"note", false}, {"1a", false}, {"4294967297", true}, {"4294967296", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Label &l = labels[c.text];
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.numeric, c.numeric);
  }
  EXPECT_NE(&labels["1"], &labels["01"]);
  EXPECT_NE(&labels["4294967297"], &labels["1"]);
  // More than 64 digits cannot be told apart by both renderers alike.
  const std::string longest(64, '9'), too_long(65, '9');
  EXPECT_FALSE(labels[too_long].numeric);
  EXPECT_TRUE(labels[longest].numeric);
  size_t held = 0;
  for (const Label &l : labels) held += !l.text.empty();
  EXPECT_EQ(held, sizeof cases / sizeof cases[0] + 2);
}

}  // namespace

// Marks kept for the bytes of labels alone: a label is what all its bytes
// were last marked, and a label marked only in part is mixed.
TEST(MarkdownLabelMarks, ALabelIsWhatAllItsBytesWereMarked) {
  //                        0         1         2
  //                        0123456789012345678901234
  const std::string text = "ab [^1] c [^22] [^ x [^3]";
  const std::vector<size_t> starts = {3, 10, 16, 21};
  auto length_at = [&](size_t at) -> size_t {
    size_t close = text.find(']', at);
    size_t space = text.find(' ', at);
    return close != std::string::npos && close < space ? close + 1 - at : 0;
  };
  struct Case {
    std::vector<std::pair<size_t, size_t>> marks;  // [from, to), marked 1, 2, 3, ... in turn
    std::vector<int> expected;                     // each label's mark; -1 for mixed
  } cases[] = {
      {{}, {0, 0, -1, 0}},
      {{{0, 25}}, {1, 1, -1, 1}},
      {{{0, 25}, {12, 13}}, {1, -1, -1, 1}},         // a byte inside the second label
      {{{0, 25}, {10, 15}}, {1, 2, -1, 1}},          // exactly the second label
      {{{0, 25}, {5, 12}}, {-1, -1, -1, 1}},         // the end of one and the start of the next
      {{{0, 25}, {5, 12}, {0, 25}}, {3, 3, -1, 3}},  // marked over again
      {{{7, 10}}, {0, 0, -1, 0}},                    // between labels
      {{{20, 100}}, {0, 0, -1, 1}},                  // past the end
  };
  for (const Case &c : cases) {
    markdown::LabelMarks<int> marks(starts, length_at, 0);
    int next = 1;
    for (auto [from, to] : c.marks) marks.mark(from, to, next++);
    std::vector<int> got;
    for (size_t k = 0; k < starts.size(); ++k) got.push_back(marks.uniform(k, -1));
    EXPECT_EQ(got, c.expected) << "case " << &c - cases;
  }
}

namespace {

// Against a map, over keys that share their starts and their lengths, as
// labels do, and with the keys' own bytes gone once they are in.
TEST(MarkdownLabelTable, FindsWhatAMapFinds) {
  markdown::LabelTable<size_t> table;
  std::map<std::string, size_t> map;
  std::mt19937 random(5);
  for (size_t i = 0; i < 20000; ++i) {
    std::string key = std::to_string(random() % 3000);
    if (random() % 4 == 0) key = "note-" + key;
    if (random() % 50 == 0) key.clear();
    if (random() % 2) {
      EXPECT_EQ(table.insert(key, i), map.emplace(key, i).second) << key;
    } else {
      table[key] = i;
      map[key] = i;
    }
    std::string other = std::to_string(random() % 4000);
    const size_t *found = table.find(other);
    auto it = map.find(other);
    ASSERT_EQ(found != nullptr, it != map.end()) << other;
    if (found) {
      EXPECT_EQ(*found, it->second) << other;
    }
  }
  EXPECT_EQ(table.size(), map.size());
  std::map<std::string, size_t> listed;
  table.for_each([&](std::string_view key) { listed.emplace(key, *table.find(key)); });
  EXPECT_EQ(listed, map);
  for (const auto &[key, value] : map) {
    std::string copy = key;  // bytes of its own, elsewhere
    ASSERT_TRUE(table.contains(copy)) << key;
    EXPECT_EQ(*table.find(copy), value) << key;
  }
}

}  // namespace

namespace {

// Scanned in pieces, a "[^" across the edge of two is found once, as in
// one piece.
TEST(MarkdownLabelStarts, PiecesFindWhatOnePassFinds) {
  std::mt19937 random(11);
  std::string doc;
  for (int i = 0; i < 5000; ++i) doc.push_back("[^a\n"[random() % 4]);
  std::vector<size_t> all;
  for (size_t at = doc.find("[^"); at != std::string::npos; at = doc.find("[^", at + 1)) all.push_back(at);
  ASSERT_GT(all.size(), 100u);
  for (size_t pieces : {1, 2, 3, 16, 64}) EXPECT_EQ(markdown::find_label_starts(doc, pieces), all) << pieces;
}

}  // namespace
