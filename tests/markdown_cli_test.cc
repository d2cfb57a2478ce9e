// --markdown through the command line: with --check, --in-place and
// --warn, and its exact warnings.
#include <gtest/gtest.h>

#include <string>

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
  std::string lone_cr =
      dir.file("lone_cr.md", "a[^2] b[^1]\n\n[^1]: x\rmore\n\n[^2]: y\n\nSome text after the notes.\n");
  Outcome alone = run_program({"-m", "--check", lone_cr});
  Outcome after = run_program({"-m", "--check", before, lone_cr});
  EXPECT_NE(alone.err.find("carriage return without a newline"), std::string::npos) << alone.err;
  EXPECT_EQ(after.err, alone.err);
  EXPECT_EQ(after.status, alone.status);
}

TEST(MarkdownCommandLine, WithoutMarkdownTheBracketsAreNotCitations) {
  RunOptions options;
  options.input = out_of_order;
  EXPECT_EQ(run_program({}, options).out, out_of_order);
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
     "1:7: warning: label [^2] is left alone everywhere: it stands in a heading\n"},
    // A label left alone by a region names the line the region began on.
    {"region_names_its_line", "Text `x\n```\ncode `y\n```\n\nb[^2] a[^1].\n\n[^1]: one\n[^2]: two\n",
     "6:2: warning: label [^2] is left alone everywhere: it comes after a fence whose reading the renderers may not "
     "share (line 2)\n"
     "6:8: warning: label [^1] is left alone everywhere: it comes after a fence whose reading the renderers may not "
     "share (line 2)\n"},
    {"indented_definition", "b[^2] a[^1]\n\n [^1]: one\n[^2]: two\n",
     "3:1: warning: these definitions keep their order: a definition in it is indented\n"},
    {"lazy_line_that_may_start_a_list", "b[^2] a[^1]\n\n[^1]: one\n- lazy\n\n[^2]: two\n",
     "3:1: warning: these definitions keep their order: a definition in it has a line that the renderers may read "
     "apart\n"},
    // A definition in a container is one for both renderers: it keeps its
    // label, and its references are notes.
    {"definition_in_a_block_quote", "> [^1]: quoted\n\na[^1] b[^2]\n\n- [^2]: listed\n",
     "1:1: warning: label [^1] is left alone everywhere: its definition stands in a block quote or a list item\n"
     "5:1: warning: label [^2] is left alone everywhere: its definition stands in a block quote or a list item\n"},
    {"definition_in_a_list_item_never_referenced", "a[^1]\n\n[^1]: one\n\n- [^2]: listed\n",
     "5:1: warning: label [^2] is left alone everywhere: its definition stands in a block quote or a list item\n"
     "5:3: warning: footnote [^2] is defined but never referenced; it is not shown\n"},
};

class MarkdownWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(MarkdownWarnings, AreExactAndLeaveTheOutputAlone) { expect_exact_warnings(GetParam(), {"--markdown"}); }

INSTANTIATE_TEST_SUITE_P(Table, MarkdownWarnings, testing::ValuesIn(cases), case_name);

}  // namespace
