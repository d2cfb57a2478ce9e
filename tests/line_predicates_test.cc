// The line predicates, line by line, against the CommonMark examples that
// exercise them and the edge cases around them.  Example numbers are those
// of the copy of the examples that cmark-gfm 0.29 tests itself with, which
// counts GFM's own examples too.  Where CommonMark reads a line otherwise
// than a predicate, the case says so: the predicate keeps to what it
// promises, and its callers make up the rest.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "markdown/line_predicates.h"

namespace markdown {
namespace {

// A line as a failure shows it, tabs and line ends escaped.
std::string shown(std::string_view line) { return ::testing::PrintToString(std::string(line)); }

struct Yes {
  std::string_view line;
  bool expected;
};

struct Count {
  std::string_view line;
  size_t expected;
};

// Each case's line, through `predicate`, gives its expected answer.
template <class Case, size_t N, class Predicate>
void expect_each(const Case (&cases)[N], Predicate predicate) {
  for (const Case &c : cases) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(predicate(c.line), c.expected);
  }
}

TEST(LeadingSpaces, CountsUpToThreeSpacesAndNoTab) {
  const Count cases[] = {
      {"", 0},
      {"   ", 3},
      {"# foo", 0},
      {" ### foo", 1},     // CommonMark example 38
      {"  ## foo", 2},     // CommonMark example 38
      {"   # foo", 3},     // CommonMark example 38
      {"    # foo", 3},    // CommonMark example 39: the fourth makes code
      {"\tfoo\tbaz", 0},   // CommonMark example 1
      {"  \tfoo\tbaz", 2}  // CommonMark example 2
  };
  expect_each(cases, leading_spaces);
}

TEST(IsAtxHeading, IsOneToSixMarksThenABlankOrTheEnd) {
  const Yes cases[] = {
      {"# foo", true},                                        // CommonMark example 32
      {"###### foo", true},                                   // CommonMark example 32
      {"####### foo", false},                                 // CommonMark example 33
      {"#5 bolt", false},                                     // CommonMark example 34
      {"#hashtag", false},                                    // CommonMark example 34
      {"\\## foo", false},                                    // CommonMark example 35
      {"#                  foo                     ", true},  // CommonMark example 37
      {" ### foo", true},                                     // CommonMark example 38
      {"   # foo", true},                                     // CommonMark example 38
      {"    # foo", false},                                   // CommonMark example 39
      {"#\tFoo", true},                                       // CommonMark example 10
      {"# foo#", true},                                       // CommonMark example 45
      {"## ", true},                                          // CommonMark example 49
      {"#", true},                                            // CommonMark example 49, at the end of the input
      {"### ###", true},                                      // CommonMark example 49
      {"\t# foo", false},
      {"", false},
      // The text may run on past the line: its line end ends the marks.
      {"#\nfoo", true},
      {"######\r\n", true},
      {"#5 bolt\n# foo", false},
  };
  expect_each(cases, is_atx_heading);
}

TEST(IsPipeDelimiter, IsPipesDashesColonsAndBlanks) {
  const Yes cases[] = {
      {"| --- | --- |", true},       // CommonMark example 198
      {":-: | -----------:", true},  // CommonMark example 199
      {"| ------ |", true},          // CommonMark example 200
      {"| --- |", true},             // CommonMark example 203
      {"|\t:-\t|", true},
      {"|-|", true},
      {"| foo | bar |", false},  // CommonMark example 198
      {"---", false},            // CommonMark example 13: no pipe
      {"| :: |", false},         // no dash
      {"|", false},              // likewise
      {"| --- | x |", false},    // a cell of text
      {"", false},
  };
  expect_each(cases, is_pipe_delimiter);
}

TEST(IsPositionalRule, IsDashGroupsApartOrAGridRule) {
  const Yes cases[] = {
      {"-------     ------ ----------   -------", true},
      {"--- -", true},   // CommonMark example 58
      {" - - -", true},  // CommonMark example 21
      {"=== ===", true},
      {":---: :---:", true},
      {"+---+---+", true},
      {"+===+", true},
      {"+:---:+", true},
      {"-----+", true},
      {"---", false},    // CommonMark example 13: one group
      {"---  ", false},  // blanks after the dashes part no groups
      {"- -", false},    // too few dashes
      {"+-+", false},    // likewise
      {"+", false},
      {"| --- |", false},  // a pipe table's
      {"", false},
  };
  expect_each(cases, is_positional_rule);
}

TEST(IsBlockTagName, IsANameOfKindSixInAnyCase) {
  const Yes cases[] = {
      {"div", true},
      {"DIV", true},
      {"Blockquote", true},
      {"h6", true},
      // "source" starts a block of kind 7, and names must match whole.
      {"source", false},
      {"h7", false},
      {"divx", false},
      {"di", false},
      {"", false},
  };
  expect_each(cases, is_block_tag_name);
}

}  // namespace
}  // namespace markdown
