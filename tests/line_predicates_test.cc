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

constexpr size_t npos = std::string_view::npos;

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

TEST(IndentOf, CountsColumnsWithTabsToTheNextStopOfFour) {
  const struct {
    std::string_view line;
    size_t columns, bytes;
  } cases[] = {
      {"", 0, 0},
      {"foo", 0, 0},
      {"   ", 3, 3},
      {"  - foo", 2, 2},       // CommonMark example 4
      {"\tfoo\tbaz", 4, 1},    // CommonMark example 1
      {"  \tfoo\tbaz", 4, 3},  // CommonMark example 2
      {"   \tfoo", 4, 4},      // the tab is worth one column here
      {"\t\tbar", 4, 1},       // CommonMark example 5: no further than 4
      {"\t - baz", 4, 1},      // CommonMark example 9
      {"    a\ta", 4, 4},      // CommonMark example 3
      {"        foo", 4, 4},   // CommonMark example 86
      {"   \t\t  x", 4, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.line));
    Indent in = indent_of(c.line);
    EXPECT_EQ(in.columns, c.columns);
    EXPECT_EQ(in.bytes, c.bytes);
  }
}

TEST(ListMarker, TakesTheMarkerAndOneBlankAfterIt) {
  const Count cases[] = {
      {"- foo", 2},               // CommonMark example 281
      {"+ baz", 2},               // CommonMark example 281
      {"* a", 2},                 // CommonMark example 295
      {"-\t\tfoo", 2},            // CommonMark example 7
      {"-   ", 2},                // CommonMark example 257: an item whose text starts below
      {"- - foo", 2},             // CommonMark example 276
      {"1.  A paragraph", 3},     // CommonMark example 232: one blank of the two
      {"3) baz", 3},              // CommonMark example 282
      {"10) foo", 4},             // CommonMark example 274
      {"0. ok", 3},               // CommonMark example 245
      {"003. ok", 5},             // CommonMark example 246
      {"123456789. ok", 11},      // CommonMark example 243: nine digits
      {"1234567890. not ok", 0},  // CommonMark example 244: ten are too many
      {"-one", 0},                // CommonMark example 239
      {"2.two", 0},               // CommonMark example 239
      {"-1. not ok", 0},          // CommonMark example 247
      {"1.\tfoo", 3},
      {"", 0},
      {"-", 0},       // CommonMark examples 256, 258 and 259 read an empty item: the marker needs a blank after it here
      {"*", 0},       // CommonMark example 262, likewise
      {"2.", 0},      // CommonMark example 261, likewise
      {"1.", 0},      // CommonMark example 263, where it cannot interrupt the paragraph above
      {"* * *", 2},   // CommonMark example 30 reads a thematic break: the marker alone is read here
      {" - foo", 0},  // the indent is the caller's to skip
      {"a. foo", 0},
      {"(1) foo", 0},
  };
  expect_each(cases, list_marker);
}

TEST(BlockQuoteMarker, TakesTheMarkAndASpaceAfterIt) {
  const Count cases[] = {
      {"> bar", 2},     // CommonMark example 206
      {"># Foo", 1},    // CommonMark example 207
      {">", 1},         // CommonMark example 217
      {">  ", 2},       // CommonMark example 218
      {">>> foo", 1},   // CommonMark example 229
      {">\t\tfoo", 1},  // CommonMark example 6 counts one column of the tab as the space: no byte of it is taken here
      {"\\> foo", 0},   // CommonMark example 72
      {" > foo", 0},    // the indent is the caller's to skip
      {"bar", 0},       // no mark
      {"", 0},
  };
  expect_each(cases, block_quote_marker);
}

TEST(StartsContainer, IsAQuoteOrAListMarker) {
  const Yes cases[] = {
      {"> - foo", true},      // CommonMark example 213
      {"1. - 2. foo", true},  // CommonMark example 277
      {">", true},            // CommonMark example 217
      {"-one", false},        // CommonMark example 239
      {"\\> foo", false},     // CommonMark example 72
      {"-", false},           // CommonMark example 259 reads an empty item
      {"text", false},        // no mark
      {"", false},
  };
  expect_each(cases, starts_container);
}

TEST(InsideContainers, SkipsEveryMarkerAndItsIndent) {
  const struct {
    std::string_view line, inside;
  } cases[] = {
      {"> # Foo", "# Foo"},            // CommonMark example 206
      {"># Foo", "# Foo"},             // CommonMark example 207
      {"   > # Foo", "# Foo"},         // CommonMark example 208
      {"    > # Foo", "    > # Foo"},  // CommonMark example 209: code, no quote
      {"> > > foo", "foo"},            // CommonMark example 228
      {">>> foo", "foo"},              // CommonMark example 229
      {"> - foo", "foo"},              // CommonMark example 213
      {"- - foo", "foo"},              // CommonMark example 276
      {"1. - 2. foo", "foo"},          // CommonMark example 277
      {"   > > 1.  one", " one"},      // CommonMark example 237: the blank after the first is text
      {">>- one", "one"},              // CommonMark example 238
      {"  >  > two", "two"},           // CommonMark example 238
      {" -    one", "   one"},         // CommonMark example 235
      {">     code", "    code"},      // CommonMark example 230: code inside the quote
      {"    - bar", "    - bar"},      // CommonMark example 216
      {">", ""},                       // CommonMark example 217
      {"-", "-"},                      // CommonMark example 259 reads an empty item
      {"* * *", "*"},                  // CommonMark example 30 reads a thematic break
      {"\t- foo", "\t- foo"},          // a tab is indent of 4 columns
      {"", ""},
      {"foo", "foo"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(inside_containers(c.line), c.inside);
  }
}

TEST(StartsFenceMarks, IsThreeMarksAtTheVeryStart) {
  const Yes cases[] = {
      {"```", true},    // CommonMark example 89
      {"~~~", true},    // CommonMark example 90
      {"````;", true},  // CommonMark example 114
      {"``", false},    // CommonMark example 91
      {" ```", false},  // CommonMark example 101: the indent is the caller's to skip
      {"~~", false},    // two are too few
      {"`~~", false},   // marks of one kind
      {"", false},
  };
  expect_each(cases, starts_fence_marks);
}

TEST(IsFenceOpening, TakesAnIndentAndABacktickFreeInfoString) {
  const Yes cases[] = {
      {"```", true},                             // CommonMark example 89
      {"~~~", true},                             // CommonMark example 90
      {"````", true},                            // CommonMark example 94
      {"~~~~", true},                            // CommonMark example 95
      {" ```", true},                            // CommonMark example 101
      {"  ```", true},                           // CommonMark example 102
      {"   ```", true},                          // CommonMark example 103
      {"```ruby", true},                         // CommonMark example 112
      {"~~~~    ruby startline=3 $%@#$", true},  // CommonMark example 113
      {"````;", true},                           // CommonMark example 114
      {"~~~ aa ``` ~~~", true},                  // CommonMark example 116: a tilde fence's info may hold backticks
      {"``", false},                             // CommonMark example 91
      {"    ```", false},                        // CommonMark example 104
      {"``` ```", false},                        // CommonMark example 108
      {"``` aa ```", false},                     // CommonMark example 115
      {"```a`", false},
      {"\t```", false},  // a tab is 4 columns: code
      {"", false},
  };
  expect_each(cases, is_fence_opening);
}

TEST(ClosingFenceIndent, IsTheIndentOfALongEnoughRunOfTheSameMark) {
  const struct {
    std::string_view line;
    char mark;
    size_t length, expected;
  } cases[] = {
      {"```", '`', 3, 0},         // CommonMark example 89
      {"~~~", '`', 3, npos},      // CommonMark example 92
      {"```", '~', 3, npos},      // CommonMark example 93
      {"```", '`', 4, npos},      // CommonMark example 94
      {"``````", '`', 4, 0},      // CommonMark example 94
      {"~~~", '~', 4, npos},      // CommonMark example 95
      {"~~~~~~~", '~', 4, 0},     // CommonMark example 113
      {"   ```", '`', 3, 3},      // CommonMark example 103
      {"  ```", '`', 3, 2},       // CommonMark examples 105 and 106
      {"    ```", '`', 3, npos},  // CommonMark example 107
      {"~~~ ~~", '~', 6, npos},   // CommonMark example 109
      {"~~~ ~~", '~', 3, npos},   // nothing but blanks after the run
      {"``` aaa", '`', 3, npos},  // CommonMark example 117
      {"```  \t", '`', 3, 0},     // blanks after the run
      {"\t```", '`', 3, npos},    // a tab is 4 columns
      {"", '`', 3, npos},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.line) + " closing " + std::string(c.length, c.mark));
    EXPECT_EQ(closing_fence_indent(c.line, c.mark, c.length), c.expected);
  }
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

TEST(IsSetextUnderline, IsOneRunOfEqualsOrDashes) {
  const Yes cases[] = {
      {"=========", true},      // CommonMark example 50
      {"---------", true},      // CommonMark example 50
      {"=", true},              // CommonMark example 53
      {"-----", true},          // CommonMark example 54
      {"  ===", true},          // CommonMark example 54
      {"   ----      ", true},  // CommonMark example 56
      {"    ---", false},       // CommonMark example 57
      {"= =", false},           // CommonMark example 58
      {"--- -", false},         // CommonMark example 58
      {"\\---", false},         // CommonMark example 76
      {"baz*\t", false},        // CommonMark example 52
      {"====", true},  // CommonMark example 67 reads text after a blank line: the paragraph above is the caller's
      {"---", true},   // CommonMark example 62 reads a thematic break after a quote, likewise
      {"- ", true},    // both renderers underline with it rather than read an empty item
      {"---\t", true},
      {"-=", false},
      {"\t---", false},
      {"   ", false},
      {"", false},
  };
  expect_each(cases, is_setext_underline);
}

TEST(IsThematicBreak, IsThreeOfOneMarkWithBlanksBetween) {
  const Yes cases[] = {
      {"***", true},                                    // CommonMark example 13
      {"---", true},                                    // CommonMark example 13
      {"___", true},                                    // CommonMark example 13
      {"+++", false},                                   // CommonMark example 14
      {"===", false},                                   // CommonMark example 15
      {"--", false},                                    // CommonMark example 16
      {"**", false},                                    // CommonMark example 16
      {"__", false},                                    // CommonMark example 16
      {" ***", true},                                   // CommonMark example 17
      {"   ***", true},                                 // CommonMark example 17
      {"    ***", false},                               // CommonMark example 18
      {"_____________________________________", true},  // CommonMark example 20
      {" - - -", true},                                 // CommonMark example 21
      {" **  * ** * ** * **", true},                    // CommonMark example 22
      {"-     -      -      -", true},                  // CommonMark example 23
      {"- - - -    ", true},                            // CommonMark example 24
      {"_ _ _ _ a", false},                             // CommonMark example 25
      {"a------", false},                               // CommonMark example 25
      {"---a---", false},                               // CommonMark example 25
      {" *-*", false},                                  // CommonMark example 26
      {"*\t*\t*\t", true},                              // CommonMark example 11
      {"* * *", true},                                  // CommonMark example 30
      {"\t***", false},
      {"", false},
  };
  expect_each(cases, is_thematic_break);
}

TEST(HtmlBlockStart, ReadsTheKindAsCmarkGfmDoes) {
  const struct {
    std::string_view line;
    int kind;
  } cases[] = {
      {"<pre language=\"haskell\"><code>", 1},   // CommonMark example 139
      {"<script type=\"text/javascript\">", 1},  // CommonMark example 140
      {"<style", 1},                             // CommonMark example 141
      {"<style>p{color:red;}</style>", 1},       // CommonMark example 145
      {"<PRE>", 1},
      {"<pre\tx>", 1},
      {"<textarea>", 7},  // not kind 1 before CommonMark 0.30
      {"<prefix>", 7},
      {"<pre/>", 7},  // kind 1 wants a blank, ">" or the end after the name
      {"</pre>", 7},  // a closing tag of any name
      {"</SCRIPT >", 7},
      {"<!-- foo -->*bar*", 2},  // CommonMark example 146
      {"<!-- Foo", 2},           // CommonMark example 148
      {"  <!-- foo -->", 2},     // CommonMark example 152
      {"    <!-- foo -->", 0},   // CommonMark example 152: code
      {"<?php", 3},              // CommonMark example 149
      {"<!DOCTYPE html>", 4},    // CommonMark example 150
      {"<!doctype html>", 0},    // only an upper-case letter makes kind 4 in 0.29
      {"<!", 0},
      {"<![CDATA[", 5},  // CommonMark example 151
      {"<![cdata[", 5},
      {"<table><tr><td>", 6},      // CommonMark example 118
      {"  <tr>", 6},               // CommonMark example 119
      {" <div>", 6},               // CommonMark example 120
      {"</div>", 6},               // CommonMark example 121
      {"<DIV CLASS=\"foo\">", 6},  // CommonMark example 122
      {"<div id=\"foo\"", 6},      // CommonMark example 123
      {"<div class", 6},           // CommonMark example 127
      {"<div *??\?-&&&-<---", 6},  // CommonMark example 128
      {"<div></div>", 6},          // CommonMark example 131
      {"  <div>", 6},              // CommonMark example 153
      {"    <div>", 0},            // CommonMark example 153: code
      {"<div", 6},
      {"</div/>", 6},
      {"<h6>", 6},
      {"<h7>", 7},
      {"<source x", 0},  // the installed cmark-gfm has "source" no longer among kind 6
      {"<source>", 7},
      {"<div-x>", 7},
      {"<a href=\"foo\">", 7},                      // CommonMark example 132
      {"</a>", 7},                                  // CommonMark example 132
      {"<Warning>", 7},                             // CommonMark example 133
      {"<i class=\"foo\">", 7},                     // CommonMark example 134
      {"</ins>", 7},                                // CommonMark example 135
      {"<del>", 7},                                 // CommonMark example 136
      {"<del>*foo*</del>", 0},                      // CommonMark example 138
      {"<responsive-image src=\"foo.jpg\" />", 7},  // the tag of CommonMark example 636
      // The tag of CommonMark example 635, on one line.
      {"<a foo=\"bar\" bam = 'baz <em>\"</em>' _boolean zoop:33=zoop:33 />", 7},
      {"<a foo=\"bar\" bam = 'baz <em>\"</em>'", 0},  // CommonMark example 635: its first line
      {"<a><bab><c2c>", 0},                           // CommonMark example 632
      {"<a/><b2/>", 0},                               // CommonMark example 633
      {"<a  /><b2", 0},                               // CommonMark example 634
      {"<33> <__>", 0},                               // CommonMark example 637
      {"<a h*#ref=\"hi\">", 0},                       // CommonMark example 638
      {"<a href=\"hi'> <a href=hi'>", 0},             // CommonMark example 639
      {"< a><", 0},                                   // CommonMark example 640
      {"<a href='bar'title=title>", 0},               // CommonMark example 641
      {"</a></foo >", 0},                             // CommonMark example 642
      {"</a href=\"foo\">", 0},                       // CommonMark example 643
      {"<a href=\"\\\"\">", 0},                       // CommonMark example 652
      {"<a>\t ", 7},                                  // blanks after the tag
      {"<a>x", 0},                                    // text after it
      {"<a b=>", 0},                                  // "=" and no value
      {"<a/ >", 0},
      {"\t<div>", 0},  // a tab is 4 columns
      {"<", 0},
      {"", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.line));
    EXPECT_EQ(html_block_start(c.line), c.kind);
  }
}

// The run that a text starting raw HTML opens, as the callers pick it: the
// first whose start text it starts with.
const RawRun *run_started_by(std::string_view text) {
  for (const RawRun &run : raw_runs)
    if (starts_folded(text, run.start())) return &run;
  return nullptr;
}

TEST(RawRuns, EachStartFindsItsOwnEnd) {
  const struct {
    std::string_view text, end;
    bool tag;
  } cases[] = {
      {"<pre language=\"haskell\"><code>", "</pre>", true},      // CommonMark example 139
      {"<script type=\"text/javascript\">", "</script>", true},  // CommonMark example 140
      {"<style", "</style>", true},                              // CommonMark example 141
      {"<TEXTAREA>", "</textarea>", true},
      {"<!-- Foo", "-->", false},       // CommonMark example 148
      {"<?php", "?>", false},           // CommonMark example 149
      {"<!DOCTYPE html>", ">", false},  // CommonMark example 150
      {"<![CDATA[", "]]>", false},      // CommonMark example 151: before "<!"
      {"<!-", ">", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.text));
    const RawRun *run = run_started_by(c.text);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->end(), c.end);
    EXPECT_EQ(run->is_tag(), c.tag);
  }
  EXPECT_EQ(run_started_by("<p>"), nullptr);
  EXPECT_EQ(run_started_by("<div>"), nullptr);
  EXPECT_EQ(comment_run().end(), "-->");
}

TEST(Folded, MatchesLettersWithoutCase) {
  const struct {
    std::string_view text, what;
    bool contains, starts;
  } cases[] = {
      {"</PRE>", "</pre>", true, true},
      {"</Script>1. *bar*", "</script>", true, true},  // CommonMark example 147, capitalised
      {"   baz -->", "-->", true, false},              // CommonMark example 148
      {"<![CDATA[", "<![cdata[", true, true},
      {"<pr", "<pre", false, false},
      {"-- >", "-->", false, false},
      {"@", "`", false, false},  // the bytes either side of the capitals stay as they are
      {"[", "{", false, false},
      {"\xC3\x89", "\xC3\xA9", false, false},  // letters beyond ASCII are not folded
      {"", "-->", false, false},
      {"abc", "", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.text) + " with " + shown(c.what));
    EXPECT_EQ(contains_folded(c.text, c.what), c.contains);
    EXPECT_EQ(starts_folded(c.text, c.what), c.starts);
  }
}

TEST(StartsDefinition, IsACaretLabelOfNoBlanksThenAColon) {
  // As cmark-gfm's footnote scanner reads them: "[^", a label of no "]",
  // blank or line end, then "]:".
  const struct {
    std::string_view line, label;
  } cases[] = {
      {"[^1]: text", "1"},           // a note's definition
      {"   [^note]: text", "note"},  // up to 3 spaces before it
      {"[^1]:", "1"},                // its text may start below
      {"[^1]:text", "1"},            // no blank needed after the colon
      {"[^a[b]: text", "a[b"},       // a "[" may stand in the label
      {"    [^1]: text", {}},        // code
      {"\t[^1]: text", {}},          // likewise
      {"[^]: text", {}},             // no label
      {"[^1]", {}},                  // no colon
      {"[^1] : text", {}},           // likewise
      {"[^a b]: text", {}},          // a blank in the label
      {"[^a\tb]: text", {}},         // likewise
      {"[^a\r]: text", {}},          // a lone carriage return ends a line for cmark-gfm
      {"[^[x]]: text", {}},          // the first "]" ends the label
      {"[1]: text", {}},             // a link's definition
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.line));
    std::string_view label;
    bool starts = starts_definition(c.line, &label);
    EXPECT_EQ(starts, !c.label.empty());
    if (!starts) continue;
    EXPECT_EQ(label, c.label);
    // A view into the line, where the label stands.
    EXPECT_EQ(label.data(), c.line.data() + c.line.find("[^") + 2);
  }
}

TEST(StartsLinkDefinition, IsABracketedLabelThenAColon) {
  const Yes cases[] = {
      {"[foo]: /url \"title\"", true},  // CommonMark example 161
      {"   [foo]: ", true},             // CommonMark example 162
      {"[Foo bar]:", true},             // CommonMark example 164
      {"[foo]:", true},                 // CommonMark example 168: no definition, but one's start
      {"[ref[]: /uri", true},           // CommonMark example 554, likewise
      {"[]: /uri", true},               // CommonMark example 559, likewise
      {"[\xCE\x91\xCE\x93\xCE\xA9]: /\xCF\x86\xCE\xBF\xCF\x85", true},  // CommonMark example 175
      {"[^1]: note", true},                                             // a footnote's too: the callers tell them apart
      {"[foo]:/url", true},
      {"[Foo*bar\\]]:my_(url) 'title (with parens)'",
       false},                               // CommonMark example 163 starts one: its escaped "]" is not read here
      {"[", false},                          // CommonMark example 177
      {"    [foo]: /url \"title\"", false},  // CommonMark example 180
      {"> [foo]: /url", false},              // CommonMark example 187: the quote is the caller's
      {"\\[foo]: /url \"not a reference\"", false},  // CommonMark example 310
      {"[ref[bar]]: /uri", false},                   // CommonMark example 555
      {"[foo] : /url", false},
      {"", false},
  };
  expect_each(cases, starts_link_definition);
}

TEST(IsWholeLinkDefinition, IsALabelADestinationAndMaybeATitleOnOneLine) {
  const Yes cases[] = {
      {"[foo]: /url \"title\"", true},                                  // CommonMark example 161
      {"[foo]: url", true},                                             // CommonMark example 172
      {"[\xCE\x91\xCE\x93\xCE\xA9]: /\xCF\x86\xCE\xBF\xCF\x85", true},  // CommonMark example 175
      {"[foo]: /foo-url \"foo\"", true},                                // CommonMark example 186
      {"[bar]: /bar-url", true},                          // CommonMark example 186: its title below is not read
      {"  [ref]: /url", true},                            // CommonMark example 297
      {"[foo]: /bar\\* \"ti\\*tle\"", true},              // CommonMark example 319
      {"[foo]: /f&ouml;&ouml; \"f&ouml;&ouml;\"", true},  // CommonMark example 329
      {"[foo!]: /url", true},                             // CommonMark example 553
      {"[bar\\\\]: /uri", true},                          // CommonMark example 558
      {"[*foo* bar]: /url \"title\"", true},              // CommonMark example 562
      {"[foo]: /url 'title'", true},
      {"[foo]: /url (title)", true},
      {"[foo]: /url \"title\"  \t", true},
      {"[foo]:/url", true},
      {"   [foo]: ", false},                 // CommonMark example 162
      {"[Foo bar]:", false},                 // CommonMark example 164
      {"[foo]: /url '", false},              // CommonMark example 165
      {"[foo]: /url 'title", false},         // CommonMark example 166
      {"[foo]:", false},                     // CommonMark examples 167 and 168
      {"[foo]: <bar>(baz)", false},          // CommonMark example 170
      {"[foo]: /url \"title\" ok", false},   // CommonMark example 178
      {"    [foo]: /url \"title\"", false},  // CommonMark example 180
      {"[ref[]: /uri", false},               // CommonMark example 554
      {"[ref[bar]]: /uri", false},           // CommonMark example 555
      {"[[[foo]]]: /url", false},            // CommonMark example 556
      {"[]: /uri", false},                   // CommonMark example 559
      {"[[foo]]: /url \"title\"", false},    // CommonMark example 598
      {"[^1]: note", false},
      {"", false},
      // Both renderers read these as whole definitions, which the predicate
      // keeps too simple to see.
      {"[Foo*bar\\]]:my_(url) 'title (with parens)'", false},  // CommonMark example 163: an escaped "]"
      {"[foo]: <>", false},                                    // CommonMark example 169: no <...> destination
      {"[foo]: /url\\bar\\*baz \"foo\\\"bar\\baz\"", false},   // CommonMark example 171: an escaped quote
      {"[ref\\[]: /uri", false},                               // CommonMark example 557: an escaped "["
  };
  expect_each(cases, is_whole_link_definition);
}

TEST(StartsListDefinition, IsAColonOrTildeThenABlank) {
  const Yes cases[] = {
      {": text", true},       // pandoc's definition
      {"~ text", true},       // and its other mark
      {"   : text", true},    // up to 3 spaces before it
      {":\ttext", true},      // a tab is a blank
      {": ", true},           // its text may start below
      {"    : text", false},  // code
      {":text", false},       // no blank after the mark
      {":", false},           // likewise
      {"~~~", false},         // CommonMark example 90: a fence
      {"::: div", false},     // a fenced div
      {"", false},
  };
  expect_each(cases, starts_list_definition);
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

TEST(OpensLongInlineNote, IsANoteLeftOpenAtTheLineEnd) {
  const Yes cases[] = {
      {"text ^[a note", true},
      {"^[", true},
      {"^[a [nested] note", true},
      {"^[one] and ^[two", true},             // the second is left open
      {"^[outer ^[inner] still open", true},  // the inner one closes, the outer not
      {"^[a]]^[b", true},                     // a "]" after a note's end closes nothing
      {"text ^[a note] more", false},
      {"^[a [nested]] x", false},
      {"^[outer ^[inner]]", false},
      {"^[x] ^[y]", false},
      {"[^1]", false},
      {"a ^ [b", false},
      {"", false},
  };
  expect_each(cases, opens_long_inline_note);
}

TEST(HasTexCommand, IsABackslashBeforeALetter) {
  const Yes cases[] = {
      {"\\alpha", true},
      {"a \\emph{b}", true},
      {"\\\t\\A\\a\\ \\3\\\xCF\x86\\\xC2\xAB", true},  // CommonMark example 309
      {"\\\\\\alpha", true},                           // an escaped backslash, then a command
      {"\\!\\\"\\#\\$\\%\\&\\'\\(\\)\\*\\+\\,\\-\\.\\/\\:\\;\\<\\=\\>\\?\\@\\[\\\\\\]\\^\\_\\`\\{\\|\\}\\~",
       false},                    // CommonMark example 308
      {"\\\\*emphasis*", false},  // CommonMark example 311
      {"foo\\", false},           // CommonMark example 312
      {"\\\\alpha", false},       // the backslash is escaped
      {"\\1", false},             // a digit makes no command
      {"", false},
  };
  expect_each(cases, has_tex_command);
}

TEST(OpensAngle, IsALessThanWithNoGreaterThanAfterIt) {
  const Yes cases[] = {
      {"<div *??\?-&&&-<---", true},  // CommonMark example 128
      {"<div id=\"foo\"", true},      // CommonMark example 126
      {"<a  /><b2", true},            // CommonMark example 634
      {"<foo bar=baz", true},         // CommonMark example 640
      {"foo <!-- this is a", true},   // CommonMark example 644
      {"<a> <b", true},
      {"<a href=\"bar\">", false},  // CommonMark example 156
      {"< a><", false},             // CommonMark example 640: "<" and then nothing
      {"</a></foo >", false},       // CommonMark example 642
      // CommonMark example 635 reads the tag on past the line: the ">" in
      // its quoted value counts here.
      {"<a foo=\"bar\" bam = 'baz <em>\"</em>'", false},
      {"a < b", false},
      {"a<\tb", false},
      {"<a <b>", false},
      {"", false},
  };
  expect_each(cases, opens_angle);
}

}  // namespace
}  // namespace markdown
