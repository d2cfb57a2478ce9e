// The table of a Markdown document's labels: each text is one label,
// wherever the table keeps it.
#include <gtest/gtest.h>

#include <deque>
#include <string>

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
