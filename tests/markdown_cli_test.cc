// --markdown through the command line: with --check, --in-place and
// --warn, and its exact warnings.
#include <gtest/gtest.h>

#include <string>

#include "in_place_fixtures.h"
#include "run_program.h"
#include "temp_dir.h"
#include "warning_table.h"

namespace {

const std::string out_of_order = "b[^2] a[^1]\n\n[^1]: one\n[^2]: two\n";
const std::string in_order = "b[^1] a[^2]\n\n[^1]: two\n[^2]: one\n";

TEST(MarkdownCommandLine, FilterInPlaceAndCheck) {
  TempDir dir;
  std::string path = dir.file("doc.md", out_of_order);
  Outcome r = run_program({"--markdown", path});
  EXPECT_EQ(r.out, in_order);
  EXPECT_EQ(r.status, 0);

  r = run_program({"-m", "--check", path});
  EXPECT_EQ(r.out, path + "\n");
  EXPECT_EQ(r.status, 1);

  r = run_program({"-m", "-i", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(path), in_order);

  r = run_program({"-mc", path});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Each file is read afresh: what one leaves behind does not move the
// warnings of the next.
TEST(MarkdownCommandLine, ADocumentWarnsAsItDoesAlone) {
  TempDir dir;
  std::string before = dir.file("before.md", "text\n" + std::string(40, '\n') + "last line\n");
  std::string later = dir.file("later.md", "a[^2] b[^1]\n\n[^1]: x\n\n[^2]: y\n\nSome text after the notes[^9].\n");
  Outcome alone = run_program({"-m", "--check", "--warn", later});
  Outcome after = run_program({"-m", "--check", "--warn", before, later});
  EXPECT_NE(alone.err.find("later.md:7:26: warning: reference [^9] has no definition"), std::string::npos) << alone.err;
  EXPECT_EQ(after.err, alone.err);
  EXPECT_EQ(after.status, alone.status);
}

// Whatever a document leaves open at its end, the next one in the same
// run comes out, and warns, as it does alone.
TEST(MarkdownCommandLine, ADocumentLeftOpenDoesNotReachTheNext) {
  const std::string open_ends[] = {
      "```\ncode [^1]\n",                  // a fence
      "---\ntitle: [^1]\n",                // what pandoc may read as YAML
      "- item\n",                          // a list item
      "<!-- a comment [^1]\n",             // raw HTML
      "a [bracket [^1]\n",                 // a bracket
      "[^1]:\n",                           // a definition with no text
      "x\r[^1]: y\n",                      // a lone carriage return
      "a `tick and a $ and ^[note [^1]\n"  // a backtick, math, an inline note
  };
  const std::string next = "b[^2] a[^1]\n\n  ```\n  code\n  ```\n\n<div>\n\n[^1]: one\n[^2]: two\n\nx[^3]\n";
  TempDir dir;
  std::string alone_path = dir.file("alone.md", next);
  Outcome alone = run_program({"-m", "-i", "--warn", alone_path});
  std::string expected = read_file(alone_path);
  ASSERT_NE(expected, next) << "the document must change for the check to see anything";
  for (const std::string &open_end : open_ends) {
    SCOPED_TRACE(open_end);
    std::string first = dir.file("first.md", open_end), second = dir.file("alone.md", next);
    Outcome both = run_program({"-m", "-i", "--warn", first, second});
    EXPECT_EQ(read_file(second), expected);
    std::string second_warnings;
    for (size_t at = 0; at < both.err.size(); at = both.err.find('\n', at) + 1)
      if (both.err.compare(at, second.size(), second) == 0)
        second_warnings += both.err.substr(at, both.err.find('\n', at) + 1 - at);
    EXPECT_EQ(second_warnings, alone.err);
  }
}

// The two readings of a document past 64 KiB are taken side by side on
// two threads; where no second thread can be had, one after the other,
// with the same result.
TEST(MarkdownCommandLine, RenumbersWithoutASecondThread) {
  if (!in_place_fixtures::have("strace")) GTEST_SKIP() << "needs strace";
  std::string prose;
  while (prose.size() < (256 << 10)) prose += "Some words of a paragraph, and some more of it.\n\n";
  RunOptions options;
  options.input = prose + out_of_order;
  options.wrapper = in_place_fixtures::under_strace("inject=clone3,clone:error=EAGAIN");
  Outcome r = run_program({"-m", "--warn"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == prose + in_order);
}

// A large file is read in pieces side by side, from wherever its
// descriptor stands: every byte from there, once and in order, and the
// labels in it renumbered across the pieces.
TEST(MarkdownCommandLine, ALargeFileIsReadWholeFromWhereItsDescriptorStands) {
  TempDir dir;
  std::string body;
  for (int n = 0; body.size() < (24 << 20); ++n) body += "Line " + std::to_string(n) + " of the body.\n";
  std::string doc = "skip this\n" + body + out_of_order;
  std::string path = dir.file("large.md", doc);
  RunOptions options;
  // head leaves the descriptor past the bytes it took, as it must.
  options.wrapper = {"sh", "-c", "exec 3<\"$0\"; head -c 10 <&3 >/dev/null; exec \"$@\" <&3", path};
  Outcome r = run_program({"-m"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == body + in_order) << r.out.size() << " bytes of " << (body + in_order).size();
}

// Labels beyond the first few thousand numbers are one label each,
// wherever the program keeps them: one first seen large, then hundreds of
// small ones, is renumbered with its definition.
TEST(MarkdownCommandLine, ManyLabelsAndALargeOneAreRenumberedTogether) {
  std::string text = "First[^5000].", definitions = "[^5000]: large\n";
  for (int n = 1; n <= 700; ++n) {
    text += " a[^" + std::to_string(n) + "]";
    definitions += "[^" + std::to_string(n) + "]: note " + std::to_string(n) + "\n";
  }
  RunOptions options;
  options.input = text + "\n\n" + definitions;
  Outcome r = run_program({"-m", "--warn"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, 18), "First[^1]. a[^2] a");
  EXPECT_NE(r.out.find("\n[^1]: large\n[^2]: note 1\n[^3]: note 2\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n[^701]: note 700\n"), std::string::npos);
}

// Containers nested past what the readers follow leave every label
// alone, however deep they go: no stack runs out.
TEST(MarkdownCommandLine, NestingPastWhatIsReadLeavesLabelsAlone) {
  for (size_t depth : {40, 200000}) {
    std::string quotes;
    for (size_t i = 0; i < depth; ++i) quotes += "> ";
    RunOptions options;
    options.input = quotes + "b[^2] a[^1]\n\n[^1]: one\n[^2]: two\n";
    Outcome r = run_program({"-m"}, options);
    EXPECT_EQ(r.status, 0) << depth;
    EXPECT_EQ(r.out, options.input) << depth;
  }
}

// A line longer than the scanner's buffer, with labels on either side of
// a refill at every offset around it.
#if !RENUMBER_NOTES_SANITIZE
// Long runs of what the readers hold a record of, or copy a line for,
// fit in twice the document and a constant of address space, with the
// output exact.  After the runs of brackets, of quote marks and of a
// nesting 400 deep the labels are uncertain and stay; after math they
// are renumbered.  (Sanitizers reserve more address space than the
// limit, so this runs in the plain build only.)
TEST(MarkdownCommandLine, LongRunsFitInTwiceTheDocument) {
  const size_t size = 16 << 20;
  auto repeated = [&](const std::string &unit) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    return s;
  };
  const std::string tail = "\n\nb[^2] a[^1]\n\n[^1]: one\n[^2]: two\n";
  const std::string renumbered = "\n\nb[^1] a[^2]\n\n[^1]: two\n[^2]: one\n";
  std::string nested;
  for (int i = 0; i < 400; ++i) nested += "> ";
  nested += "x\n";
  const struct {
    std::string run;
    bool renumbers;
  } cases[] = {
      {repeated("["), false},
      {repeated("$x "), true},
      {repeated("> "), false},
      {repeated(nested), false},
  };
  for (const auto &c : cases) {
    RunOptions options;
    options.input = c.run + tail;
    options.address_space_limit = static_cast<long>(2 * options.input.size() + (16 << 20));
    Outcome r = run_program({"--markdown"}, options);
    ASSERT_EQ(r.status, 0) << c.run.substr(0, 20) << r.err;
    EXPECT_TRUE(r.out == c.run + (c.renumbers ? renumbered : tail)) << c.run.substr(0, 20);
  }
}
#endif

TEST(MarkdownCommandLine, LabelsAcrossARefillOfTheBuffer) {
  constexpr size_t buffer = 128 * 1024;
  for (size_t shift = 0; shift < 12; ++shift) {
    std::string line = std::string(buffer - 6 + shift, 'w') + " b[^2] a[^1] c";
    RunOptions options;
    options.input = line + "\n\n[^1]: one\n[^2]: two\n";
    std::string expected = std::string(buffer - 6 + shift, 'w') + " b[^1] a[^2] c\n\n[^1]: two\n[^2]: one\n";
    EXPECT_EQ(run_program({"-m"}, options).out, expected) << "shift " << shift;
  }
}

TEST(MarkdownCommandLine, WithoutMarkdownTheBracketsAreNotCitations) {
  RunOptions options;
  options.input = out_of_order;
  EXPECT_EQ(run_program({}, options).out, out_of_order);
}

// Lines of filler, `n` of them, 50 bytes each.
std::string filler_lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "filler words of a line that goes on for a while.\n";
  return out;
}

const WarningCase cases[] = {
    {"none_for_a_document_in_order", in_order, ""},
    {"reference_without_definition", "a[^9] b[^note]\n",
     "1:2: warning: reference [^9] has no definition; it shows as text\n"
     "1:8: warning: reference [^note] has no definition; it shows as text\n"},
    {"definition_never_referenced", "a[^1]\n\n[^1]: one\n[^2]: two\n",
     "4:1: warning: footnote [^2] is defined but never referenced; it is not shown\n"},
    {"label_defined_twice", "a[^1]\n\n[^1]: one\n[^1]: again\n",
     "4:1: warning: footnote [^1] is defined again; pandoc shows the last definition, GitHub the first\n"
     "3:1: note: first defined here\n"},
    // The label left alone keeps its number, and its definition takes its
    // place by it.
    {"label_left_alone", "# Head[^2]\n\nb[^3]\n\n[^3]: three\n[^2]: two\n",
     "1:7: warning: label [^2] is left alone everywhere: it stands in a heading, whose identifier pandoc spells "
     "with the label\n"},
    // pandoc shows a reference inside a note as written.
    {"reference_inside_a_note", "b[^2] a[^1]\n\n[^1]: one[^2]\n[^2]: two\n",
     "3:10: warning: label [^2] is left alone everywhere: a footnote definition on line 3 holds it, and pandoc shows "
     "it as text, where the new number would show\n"},
    // pandoc drops every carriage return, so it reads a reference there,
    // and shows the note.
    {"label_with_a_carriage_return", "b[^2] a[\r^1]\n\n[^1]: one\n[^2]: two\n",
     "1:8: warning: label [^1] is left alone everywhere: it is written with a carriage return inside its brackets, "
     "which pandoc drops\n"},
    // Each names the construct that holds the label, its line, and the
    // renderer that reads it apart.
    {"label_in_math", "b[^2] a[^1]\n\n$x\n[^1]$\n\n[^1]: one\n[^2]: two\n",
     "4:1: warning: label [^1] is left alone everywhere: `$…$` math on line 3 holds it, and pandoc shows it as code, "
     "where the new number would show\n"},
    {"label_in_an_html_block", "b[^2] a[^1]\n\n<div>\n[^1]\n</div>\n\n[^1]: one\n[^2]: two\n",
     "4:1: warning: label [^1] is left alone everywhere: an HTML block on line 3 holds it, and cmark-gfm shows it as "
     "code, where the new number would show\n"},
    {"label_in_a_tex_argument", "b[^2] a[^1] \\textbf{x [^1]}\n\n[^1]: one\n[^2]: two\n",
     "1:23: warning: label [^1] is left alone everywhere: a TeX command on line 1 holds it, and pandoc shows it as "
     "code, where the new number would show\n"},
    // A label that a TeX command may take the bracket of is left alone.
    // "[^2 ]:" is a link reference definition to cmark-gfm, which makes
    // "[^2]" a link, and the definition after it a note no reference
    // shows; renamed, "[^1]" would be a reference to it.
    {"label_spelled_by_a_link_key", "[^2 ]:]\n\n[^2]:[^[^2]][^2]",
     "1:3: warning: label [^2] is left alone everywhere: a link reference definition's label spells it, so "
     "cmark-gfm reads it as a link\n3:6: warning: reference [^[^2] has no definition; it shows as text\n"},
    {"label_after_a_tex_command", "b[^2] a[^1] \\emph [^1]\n\n[^1]: one\n[^2]: two\n",
     "1:19: warning: label [^1] is left alone everywhere: a TeX command that may take what follows it on line 1 "
     "holds it, and what pandoc makes of it is not certain\n"},
    {"label_in_a_comment_over_blank_lines", "b[^2] a[^1]\n\nx <!-- y\n\n[^1] -->\n\n[^1]: one\n[^2]: two\n",
     "5:1: warning: label [^1] is left alone everywhere: an HTML comment on line 3 holds it, and pandoc shows it as "
     "code, where the new number would show\n"},
    // Labels far from the start of what holds them, each its own.
    {"labels_far_inside_html_blocks",
     "b[^2] a[^1]\n\n<div>\n" + filler_lines(200) + "[^1]\n</div>\n\n<div>\n" + filler_lines(200) +
         "[^2]\n</div>\n\n[^1]: one\n[^2]: two\n",
     "204:1: warning: label [^1] is left alone everywhere: an HTML block on line 3 holds it, and cmark-gfm shows it "
     "as code, where the new number would show\n"
     "408:1: warning: label [^2] is left alone everywhere: an HTML block on line 207 holds it, and cmark-gfm shows "
     "it as code, where the new number would show\n"},
    {"labels_far_after_open_brackets",
     "b[^2] a[^1] [a\n\n" + filler_lines(100) + "\n[^1] c]\n\n[b\n\n" + filler_lines(100) +
         "\n[^2] d]\n\n[^1]: one\n[^2]: two\n",
     "104:1: warning: label [^1] is left alone everywhere: a `[` left open on line 1 holds it, and what pandoc makes "
     "of it is not certain\n"
     "209:1: warning: label [^2] is left alone everywhere: a `[` left open on line 106 holds it, and what pandoc "
     "makes of it is not certain\n"},
    {"labels_far_inside_comments_over_blank_lines",
     "b[^2] a[^1]\n\nx <!-- y\n\n" + filler_lines(100) + "[^1] -->\n\nz <!-- y\n\n" + filler_lines(100) +
         "[^2] -->\n\n[^1]: one\n[^2]: two\n",
     "105:1: warning: label [^1] is left alone everywhere: an HTML comment on line 3 holds it, and pandoc shows it "
     "as code, where the new number would show\n"
     "209:1: warning: label [^2] is left alone everywhere: an HTML comment on line 107 holds it, and pandoc shows "
     "it as code, where the new number would show\n"},
    // A bracket left open may pair with one anywhere after it.
    {"label_after_an_open_bracket", "b[^2] [a[^1]\n\nc]\n\n[^1]: one\n[^2]: two\n",
     "1:9: warning: label [^1] is left alone everywhere: a `[` left open on line 1 holds it, and what pandoc makes of "
     "it is not certain\n"},
    {"open_bracket_before_a_group", "a [b[^24] c[^4]\n\n[^4]: `d\n[^24]: e]`\n",
     "3:1: warning: these definitions keep their order: a `[` left open before it may pair with a `]` that sorting "
     "would move ([^24], line 4)\n"},
    {"text_right_after_a_group", "x[^2] y[^1]\n\n[^1]: one\n[^2]: <div>two\n[^9]\n",
     "3:1: warning: these definitions keep their order: a line of text follows it directly, which the definition "
     "moved last might take in (line 5)\n"
     "5:1: warning: reference [^9] has no definition; it shows as text\n"},
    // An HTML block that only its close ends takes the blank lines after
    // it, which the definition sorted last would lose.
    {"html_block_over_blank_lines_in_a_group", "a[^1] b[^2]\n\n[^2]: <pre>two\n\n[^1]: one\n",
     "3:1: warning: these definitions keep their order: a definition in it holds an HTML block that blank lines do "
     "not end ([^2], line 3)\n"},
    // A group that sorts to the order it has says nothing.
    {"empty_definition", "b[^2] a[^1]\n\n[^1]:\n[^2]: two\n",
     "3:1: warning: these definitions keep their order: a definition in it has no text on its line ([^1], line 3)\n"},
    {"in_order_though_unsorted", "a[^1]\n\n[^1]:\n[^2]: two\n",
     "4:1: warning: footnote [^2] is defined but never referenced; it is not shown\n"},
    // Past the depth the readers follow, nothing is certain, and so no
    // definition is missing.
    {"nesting_past_what_is_read", "b[^2] a[^1]\n\n[^2]: two\n[^1]: one\n\n" + std::string(40, '>') + " x\n",
     "3:1: warning: these definitions keep their order: a definition in it has a line that the renderers may read "
     "apart (a nesting of containers deeper than is read, line 6)\n"},
    // The group names the construct that its definition's line may be
    // read apart for, and the label the construct holds says so too.
    {"group_with_a_bracket_left_open", "b[^2] a[^1]\n\n[^2]: two [x\n\n    c]\n[^1]: one\n",
     "3:1: warning: these definitions keep their order: a definition in it has a line that the renderers may read "
     "apart (a `[` left open, line 3)\n"
     "6:1: warning: label [^1] is left alone everywhere: a `[` left open on line 3 holds it, and what pandoc makes of "
     "it is not certain\n"},
    {"group_whose_second_definition_holds_a_reference", "b[^2] a[^1] c[^3]\n\n[^3]: three\n[^2]: two\n[^1]: one [^3]\n",
     "3:1: warning: these definitions keep their order: a definition in it holds a reference ([^1], line 5)\n"
     "5:11: warning: label [^3] is left alone everywhere: a footnote definition on line 5 holds it, and pandoc shows "
     "it as text, where the new number would show\n"},
    // pandoc would read the definition moved last as the term of the
    // definition list after it.
    {"group_before_a_definition_list", "[^2] [^1]\n\n[^1]: one\n[^2]: two\nx\n\n: def\n",
     "3:1: warning: these definitions keep their order: a definition list's definition follows it, which would make a "
     "term of the note moved last ([^2], line 4)\n"},
    // Moved, the definition would take half of the label along.
    {"label_going_on_past_a_group", "a[^1]\n\n[^9]: nine\n[^1]: one\n[^3\n\n0]: x\n",
     "3:1: warning: footnote [^9] is defined but never referenced; it is not shown\n"
     "3:1: warning: these definitions keep their order: a label in it goes on past its last line, which moving it "
     "would cut ([^1], line 4)\n"},
    {"definition_in_a_list_item_never_referenced", "a[^1]\n\n[^1]: one\n\n- [^2]: listed\n",
     "5:3: warning: footnote [^2] is defined but never referenced; it is not shown\n"},
};

class MarkdownWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(MarkdownWarnings, AreExactAndLeaveTheOutputAlone) { expect_exact_warnings(GetParam(), {"--markdown"}); }

INSTANTIATE_TEST_SUITE_P(Table, MarkdownWarnings, testing::ValuesIn(cases), case_name);

}  // namespace
